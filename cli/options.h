// What the commands of the tool share: the messages and exit statuses of
// a command, the options that several commands take, and the help layout.
#pragma once

#include <CLI/CLI.hpp>
#include <string>

#include "cli/jobs.h"

namespace cli {

// Writes "dbprint: message" to standard error (names shown safely,
// cli/shown.h) and returns status.
int fail(const std::string& message, int status = kBadInput);
// The status of a single job, its message (if any) passed on to the user.
int finish(int status, const std::string& message);

// --encoding as given ("" unset) for a report to standard output or a file.
Encoding encoding_for(const std::string& option, bool to_stdout);

// -o,--output FILE of a report.
CLI::Option* add_report_output(CLI::App* command, std::string& out);
// --out-dir DIR of many reports, which excludes out (--output).
CLI::Option* add_out_dir(CLI::App* command, CLI::Option* out, std::string& out_dir, const std::string& help);
// --list FILE of the inputs, which needs out_dir.
void add_list(CLI::App* command, CLI::Option* out_dir, std::string& list, const std::string& help);
// -j,--jobs N, which needs out_dir, and --encoding.
void add_jobs_and_encoding(CLI::App* command, CLI::Option* out_dir, int& jobs, std::string& encoding);

// An empty name given on purpose to --output, --out-dir or --list of the
// command is a mistake, not "unset": its message, or "" when there is none.
std::string empty_name(const CLI::App& command);

// Help with the descriptions wrapped to the width of the terminal.
void wrap_help(CLI::App& app);

}  // namespace cli
