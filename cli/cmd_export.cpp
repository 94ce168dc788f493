// dbprint export: a database as JSON.
#include <memory>
#include <string>

#include "cli/commands.h"
#include "cli/options.h"

namespace cli {

namespace {

// Adds the export subcommand to the parser and returns it paired with the closure that runs it.
// Parsing fills a shared ExportArgs through the bound options; afterwards the closure stops on an
// empty name, hands both paths to run_export and lets finish turn status and message into the exit
// status.
constexpr const char* kExportExamples = R"(
Examples:
  dbprint export customer.db                    JSON to standard output
  dbprint export customer.db -o customer.json

Exit status: 0 written, 1 the output could not be written, 2 the database
cannot be opened.)";

struct ExportArgs {
    std::string db, out;
};

}  // namespace

Command add_export_command(CLI::App& app) {
    // CLI11 keeps references to these fields and writes them while parsing, after this function
    // has returned. The closure's copy of the pointer keeps them alive.
    auto a = std::make_shared<ExportArgs>();
    CLI::App* exp = app.add_subcommand("export", "Write a database as JSON");
    exp->footer(kExportExamples);
    exp->add_option("DB", a->db, "The database file")->required();
    exp->add_option("-o,--output", a->out, "Write the JSON to FILE (default, or -: standard output)")
        ->option_text("FILE");
    return {exp, [exp, a] {
                const std::string empty = empty_name(*exp);
                if (!empty.empty()) return fail(empty);
                std::string message;
                const int status = run_export(a->db, a->out, message);
                return finish(status, message);
            }};
}

}  // namespace cli
