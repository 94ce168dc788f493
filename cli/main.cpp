// dbprint: print, compare, export and import customer databases.
#include <unistd.h>

#include <CLI/CLI.hpp>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "cli/batch.h"
#include "cli/delta_views.h"
#include "cli/jobs.h"
#include "cli/output_file.h"

namespace fs = std::filesystem;
using namespace cli;

namespace {

constexpr const char* kPrintExamples = R"(
Examples:
  dbprint print customer.db                     full report to the terminal
  dbprint print --short -o short.txt customer.db
  dbprint print --out-dir reports/ sites/*.db   one report per database, in parallel
  dbprint print --encoding utf-8 customer.db | less
  dbprint print --format html -o customer.html customer.db

A report named after each database (customer.db -> DIR/customer.txt) is
written with --out-dir. Exit status: 0 printed, 1 a report could not be
written, 2 bad arguments or a database that cannot be opened.)";

constexpr const char* kDeltaExamples = R"(
Examples:
  dbprint delta old.db new.db                   differences to the terminal
  dbprint delta --short -o changes.txt old.db new.db
  dbprint delta --out-dir deltas/ a/site1.db=b/site1.db a/site2.db=b/site2.db
  dbprint delta --out-dir deltas/ --list pairs.txt
  dbprint delta --summary old.db new.db         one line per differing section
  dbprint delta --color=always old.db new.db | less -R
  dbprint delta --format html -o changes.html old.db new.db
  dbprint delta --format json old.db new.db | jq '.sections[].title'

A list file holds one pair per line, OLD=NEW (or OLD and NEW separated by a
tab); blank lines and lines starting with # are skipped. Exit status, as for
diff(1): 0 alike, 1 the databases differ, 2 trouble (bad arguments, a database
that cannot be opened, a report that cannot be written).)";

constexpr const char* kExportExamples = R"(
Examples:
  dbprint export customer.db                    JSON to standard output
  dbprint export customer.db -o customer.json

Exit status: 0 written, 1 the output could not be written, 2 the database
cannot be opened.)";

constexpr const char* kImportExamples = R"(
Examples:
  dbprint import customer.json -o customer.db
  dbprint export a.db | sed 's/"Reception"/"Front desk"/' | dbprint import - -o b.db

Exit status: 0 written, 1 the database could not be written, 2 the JSON is
malformed or holds a value out of range (the message names line and field).)";

constexpr const char* kMainFooter = R"(
Run 'dbprint COMMAND --help' for the options and examples of a command.
Exit status: 0 success, 1 a report could not be written (delta: the databases
differ), 2 bad input.)";

int fail(const std::string& message, int status = kBadInput) {
    std::fprintf(stderr, "dbprint: %s\n", message.c_str());
    return status;
}

// The status of a single job, its message (if any) passed on to the user.
int finish(int status, const std::string& message) {
    if (!message.empty()) std::fprintf(stderr, "dbprint: %s\n", message.c_str());
    return status;
}

Encoding encoding_for(const std::string& option, bool to_stdout) {
    if (option == "utf-8") return Encoding::utf8;
    if (option == "latin1") return Encoding::latin1;
    // Unset: a terminal shows UTF-8; files and pipes get the report's own bytes.
    return to_stdout && isatty(STDOUT_FILENO) ? Encoding::utf8 : Encoding::latin1;
}

// Reports written by a batch go to files: their own bytes unless asked otherwise.
Encoding batch_encoding(const std::string& option) { return encoding_for(option.empty() ? "latin1" : option, false); }

int default_jobs() {
    long n = sysconf(_SC_NPROCESSORS_ONLN);
    return n > 0 ? static_cast<int>(n) : 1;
}

// The report name of a database: its base name without extension, + ".txt".
bool report_stem(const std::string& db, std::string& stem, std::string& error) {
    fs::path name = fs::path(db).filename();
    std::string s = name.stem().string();
    if (s.empty() || s == "." || s == "..") {
        error = db + ": cannot name a report after it (no file name)";
        return false;
    }
    stem = s;
    return true;
}

// Refuses two tasks that would write the same report.
bool unique_outputs(const std::vector<std::string>& outputs, const std::vector<std::string>& labels,
                    std::string& error) {
    std::map<std::string, size_t> seen;
    for (size_t i = 0; i < outputs.size(); ++i) {
        auto [it, added] = seen.emplace(outputs[i], i);
        if (!added) {
            error = labels[it->second] + " and " + labels[i] + " would both be written to " + outputs[i];
            return false;
        }
    }
    return true;
}

bool make_dir(const std::string& dir, std::string& error) {
    std::error_code ec;
    fs::create_directories(dir, ec);
    if (ec || !fs::is_directory(dir)) {
        error = "cannot create the directory " + dir + (ec ? " (" + ec.message() + ")" : std::string());
        return false;
    }
    return true;
}

int batch_exit(const BatchResult& r) {
    // Stopped by a signal: the shell's status for it (130, 143).
    if (r.signal) return 128 + r.signal;
    int worst = kOk;
    for (int s : r.status) worst = std::max(worst, s);
    return worst;
}

// A batch that a signal stopped: what was done, and the signal's status.
int interrupted(const BatchResult& r, bool delta) {
    size_t finished = 0;
    for (int s : r.status) finished += s == kOk || (delta && s == kDiffer);
    std::fprintf(stderr, "dbprint: stopped by %s; %zu of %zu reports were written, unfinished ones removed\n",
                 r.signal == SIGINT ? "an interrupt" : "SIGTERM", finished, r.status.size());
    return batch_exit(r);
}

struct PrintArgs {
    bool short_list = false;
    std::string out, out_dir, encoding, format = "text";
    int jobs = 0;
    std::vector<std::string> dbs;
};

int print_command(const PrintArgs& a) {
    if (a.format == "html") {
        if (!a.out_dir.empty() || a.dbs.size() != 1) return fail("--format html prints one database");
        if (!a.encoding.empty()) return fail("--encoding applies to the text report (HTML is always UTF-8)");
        std::string message;
        const int status = run_print_html(a.dbs[0], a.out, a.short_list, message);
        return finish(status, message);
    }
    if (a.out_dir.empty()) {
        if (a.dbs.size() != 1) return fail("print takes one database (use --out-dir DIR to print several)");
        if (a.jobs) return fail("-j works only with --out-dir");
        PrintJob job{a.dbs[0], a.out, a.short_list, encoding_for(a.encoding, a.out.empty()), nullptr};
        std::string message;
        const int status = run_print(job, message);
        return finish(status, message);
    }
    if (!a.out.empty()) return fail("-o and --out-dir exclude each other");
    std::string error;
    std::vector<std::string> outputs;
    for (const std::string& db : a.dbs) {
        std::string stem;
        if (!report_stem(db, stem, error)) return fail(error);
        outputs.push_back((fs::path(a.out_dir) / (stem + ".txt")).string());
    }
    if (!unique_outputs(outputs, a.dbs, error)) return fail(error);
    if (!make_dir(a.out_dir, error)) return fail(error, kNotWritten);
    const Encoding enc = batch_encoding(a.encoding);
    // No report may replace any database of the batch.
    auto inputs = std::make_shared<Inputs>();
    for (const std::string& db : a.dbs) inputs->add_database(db);
    std::vector<BatchTask> tasks;
    for (size_t i = 0; i < a.dbs.size(); ++i) {
        PrintJob job{a.dbs[i], outputs[i], a.short_list, enc, inputs};
        tasks.push_back({a.dbs[i], [job](std::string& m) { return run_print(job, m); }});
    }
    BatchResult r = run_batch(tasks, a.jobs ? a.jobs : default_jobs(), isatty(STDERR_FILENO));
    if (r.signal) return interrupted(r, false);
    size_t ok = 0;
    for (int s : r.status) ok += s == kOk;
    std::fprintf(stderr, "dbprint: printed %zu of %zu databases into %s", ok, tasks.size(), a.out_dir.c_str());
    if (ok < tasks.size()) std::fprintf(stderr, "; %zu failed", tasks.size() - ok);
    std::fputc('\n', stderr);
    return batch_exit(r);
}

struct DeltaArgs {
    bool short_list = false, summary = false;
    std::string out, out_dir, list, encoding, color, format = "text";
    int jobs = 0;
    std::vector<std::string> args;
};

// OLD=NEW, or OLD<TAB>NEW in list files.
bool split_pair(const std::string& s, std::pair<std::string, std::string>& pair) {
    size_t at = s.find('\t');
    if (at == std::string::npos) at = s.find('=');
    if (at == std::string::npos || at == 0 || at + 1 == s.size()) return false;
    pair = {s.substr(0, at), s.substr(at + 1)};
    return true;
}

// The forms other than the plain text report: one pair, built from the
// comparison's events.
int delta_view_command(const DeltaArgs& a) {
    if (!a.out_dir.empty() || !a.list.empty() || a.jobs)
        return fail("--summary, --format and --color=always compare one pair (no --out-dir, --list or -j)");
    if (a.args.size() != 2) return fail("delta takes two databases, OLD_DB NEW_DB");
    const bool other_form = a.summary || a.format != "text";
    if (a.summary && a.format != "text") return fail("--summary and --format exclude each other");
    if (other_form && !a.color.empty() && a.color != "never")
        return fail("--color applies to the text report only");
    if (a.format != "text" && !a.encoding.empty())
        return fail("--encoding applies to the text report and the summary (HTML and JSON are always UTF-8)");
    DeltaViewJob job;
    job.old_db = a.args[0];
    job.new_db = a.args[1];
    job.out = a.out;
    job.short_list = a.short_list;
    job.encoding = encoding_for(a.encoding, a.out.empty());
    job.form = a.summary ? DeltaForm::summary
               : a.format == "html" ? DeltaForm::html
               : a.format == "json" ? DeltaForm::json
                                    : DeltaForm::text;
    std::string message;
    const int status = run_delta_view(job, message);
    return finish(status, message);
}

int delta_command(const DeltaArgs& a) {
    const bool to_terminal = a.out.empty() && a.out_dir.empty() && isatty(STDOUT_FILENO);
    if (a.summary || a.format != "text" || color_wanted(a.color.empty() ? "auto" : a.color, to_terminal))
        return delta_view_command(a);
    if (a.out_dir.empty()) {
        if (!a.list.empty()) return fail("--list works only with --out-dir");
        if (a.jobs) return fail("-j works only with --out-dir");
        if (a.args.size() != 2) return fail("delta takes two databases, OLD_DB NEW_DB (or pairs with --out-dir)");
        DeltaJob job{a.args[0], a.args[1], a.out, a.short_list, encoding_for(a.encoding, a.out.empty()), nullptr};
        std::string message;
        const int status = run_delta(job, message);
        return finish(status, message);
    }
    if (!a.out.empty()) return fail("-o and --out-dir exclude each other");
    std::vector<std::pair<std::string, std::string>> pairs;
    for (const std::string& s : a.args) {
        std::pair<std::string, std::string> p;
        if (!split_pair(s, p)) return fail("'" + s + "' is not a pair OLD=NEW");
        pairs.push_back(p);
    }
    if (!a.list.empty()) {
        std::error_code ec;
        if (fs::is_directory(a.list, ec)) return fail(a.list + ": is a directory, not a list of pairs");
        std::ifstream in(a.list);
        if (!in) return fail(a.list + ": cannot open the list (" + std::strerror(errno) + ")");
        std::string line;
        for (int n = 1; std::getline(in, line); ++n) {
            if (!line.empty() && line.back() == '\r') line.pop_back();
            if (line.empty() || line[0] == '#') continue;
            std::pair<std::string, std::string> p;
            if (!split_pair(line, p)) return fail(a.list + ":" + std::to_string(n) + ": not a pair OLD=NEW");
            pairs.push_back(p);
        }
    }
    if (pairs.empty()) return fail("no pairs to compare (give OLD=NEW arguments or --list FILE)");

    std::string error;
    std::vector<std::string> outputs, labels;
    for (const auto& [old_db, new_db] : pairs) {
        std::string s1, s2;
        if (!report_stem(old_db, s1, error) || !report_stem(new_db, s2, error)) return fail(error);
        outputs.push_back((fs::path(a.out_dir) / ((s1 == s2 ? s1 : s1 + "--" + s2) + ".txt")).string());
        labels.push_back(old_db + "=" + new_db);
    }
    if (!unique_outputs(outputs, labels, error)) return fail(error);
    if (!make_dir(a.out_dir, error)) return fail(error);
    const Encoding enc = batch_encoding(a.encoding);
    // No report may replace any database of the batch, nor the list.
    auto inputs = std::make_shared<Inputs>();
    for (const auto& [old_db, new_db] : pairs) {
        inputs->add_database(old_db);
        inputs->add_database(new_db);
    }
    if (!a.list.empty()) inputs->add_file(a.list);
    std::vector<BatchTask> tasks;
    for (size_t i = 0; i < pairs.size(); ++i) {
        DeltaJob job{pairs[i].first, pairs[i].second, outputs[i], a.short_list, enc, inputs};
        tasks.push_back({labels[i], [job](std::string& m) { return run_delta(job, m); }});
    }
    BatchResult r = run_batch(tasks, a.jobs ? a.jobs : default_jobs(), isatty(STDERR_FILENO));
    if (r.signal) return interrupted(r, true);
    size_t alike = 0, differ = 0, failed = 0;
    for (int s : r.status) (s == kOk ? alike : s == kDiffer ? differ : failed)++;
    std::fprintf(stderr, "dbprint: compared %zu pairs into %s: %zu alike, %zu differ", pairs.size(),
                 a.out_dir.c_str(), alike, differ);
    if (failed) std::fprintf(stderr, ", %zu failed", failed);
    std::fputc('\n', stderr);
    return batch_exit(r);
}

// The options that print and delta share.
void add_report_output(CLI::App* command, std::string& out) {
    command->add_option("-o,--output", out, "Write the report to FILE (default: standard output)")
        ->option_text("FILE");
}

void add_jobs_and_encoding(CLI::App* command, int& jobs, std::string& encoding) {
    command->add_option("-j,--jobs", jobs, "Worker processes for --out-dir (default: the number of cores)")
        ->check(CLI::Range(1, 1024))
        ->option_text("N");
    command
        ->add_option("--encoding", encoding,
                     "latin1: the report's own ISO-8859-1 bytes; utf-8: re-encoded for a UTF-8 terminal or editor "
                     "(default: utf-8 when standard output is a terminal, else latin1)")
        ->check(CLI::IsMember({"latin1", "utf-8"}));
}

// The first argument before "--" that begins with '-' and names an existing
// file: a database taken for an option.
const char* dash_file(int argc, char** argv) {
    for (int i = 2; i < argc; ++i) {
        if (std::strcmp(argv[i], "--") == 0) break;
        std::error_code ec;
        if (argv[i][0] == '-' && argv[i][1] != '\0' && fs::is_regular_file(argv[i], ec)) return argv[i];
    }
    return nullptr;
}

}  // namespace

int main(int argc, char** argv) {
    // A caller that ignores SIGCHLD would have the workers of a batch reaped
    // before their status is read.
    signal(SIGCHLD, SIG_DFL);
    install_cleanup_handlers();
    static const std::set<std::string> kCommands = {"print", "delta", "export", "import"};
    if (argc > 1 && argv[1][0] != '-' && !kCommands.count(argv[1])) {
        return fail(std::string("unknown command '") + argv[1] + "' (commands: print, delta, export, import)");
    }
    CLI::App app{"dbprint: prints customer databases as plain-text reports, compares them, and converts\n"
                 "them to and from a readable JSON form.",
                 "dbprint"};
    app.footer(kMainFooter);
    app.require_subcommand(1);

    PrintArgs pa;
    CLI::App* print = app.add_subcommand("print", "Print the report of a database (or of many with --out-dir)");
    print->footer(kPrintExamples);
    print->add_flag("--short", pa.short_list, "The short report (37 sections) instead of the full one");
    add_report_output(print, pa.out);
    print->add_option("--out-dir", pa.out_dir, "Print every database into DIR, one report each")
        ->option_text("DIR");
    add_jobs_and_encoding(print, pa.jobs, pa.encoding);
    print->add_option("--format", pa.format, "text: the report; html: the report as a web page with contents")
        ->check(CLI::IsMember({"text", "html"}));
    print->add_option("DB", pa.dbs, "The database file (several with --out-dir)")->required();

    DeltaArgs da;
    CLI::App* delta = app.add_subcommand("delta", "Print what differs between two databases");
    delta->footer(kDeltaExamples);
    delta->add_flag("--short", da.short_list, "Compare the short reports");
    add_report_output(delta, da.out);
    delta->add_option("--out-dir", da.out_dir, "Compare many pairs, one report each in DIR")->option_text("DIR");
    delta->add_option("--list", da.list, "Read pairs from FILE, one OLD=NEW per line (with --out-dir)")
        ->option_text("FILE");
    add_jobs_and_encoding(delta, da.jobs, da.encoding);
    delta->add_flag("--summary", da.summary,
                    "One line per differing section: removed, added and changed rows, then a total");
    delta->add_option("--color", da.color,
                      "Colour the text report: removed red, added green, changed fields highlighted "
                      "(auto: on a terminal unless NO_COLOR is set)")
        ->check(CLI::IsMember({"auto", "always", "never"}))
        ->option_text("WHEN");
    delta->add_option("--format", da.format,
                      "text: the report; html: a web page, old and new side by side; json: for scripts")
        ->check(CLI::IsMember({"text", "html", "json"}));
    delta->add_option("DB", da.args, "OLD_DB NEW_DB, or OLD=NEW pairs with --out-dir");

    std::string export_db, export_out;
    CLI::App* exp = app.add_subcommand("export", "Write a database as JSON");
    exp->footer(kExportExamples);
    exp->add_option("DB", export_db, "The database file")->required();
    exp->add_option("-o,--output", export_out, "Write the JSON to FILE (default: standard output)")
        ->option_text("FILE");

    std::string import_in, import_out;
    CLI::App* imp = app.add_subcommand("import", "Build a database from its JSON form");
    imp->footer(kImportExamples);
    imp->add_option("FILE", import_in, "The JSON file ('-': standard input)")->required();
    imp->add_option("-o,--output", import_out, "The database file to write")->required()->option_text("DB");

    try {
        app.parse(argc, argv);
    } catch (const CLI::CallForHelp& e) {
        return app.exit(e);
    } catch (const CLI::CallForAllHelp& e) {
        return app.exit(e);
    } catch (const CLI::ParseError& e) {
        std::fprintf(stderr, "dbprint: %s\n", e.what());
        if (const char* name = dash_file(argc, argv)) {
            std::fprintf(stderr, "dbprint: %s is taken for an option; put -- before file names that begin with '-' "
                                 "(dbprint %s -- %s), or write ./%s\n",
                         name, argv[1], name, name);
        }
        std::fputs("Run 'dbprint --help' for usage.\n", stderr);
        return kBadInput;
    }
    // An empty name given on purpose is a mistake, not "unset".
    if (*imp && import_out.empty()) return fail("--output needs a name (an empty one was given)");
    for (CLI::App* command : {print, delta, exp}) {
        for (const char* name : {"--output", "--out-dir", "--list"}) {
            const CLI::Option* o = command->get_option_no_throw(name);
            if (o && o->count() && o->as<std::string>().empty()) {
                return fail(std::string(name) + " needs a name (an empty one was given)");
            }
        }
    }

    try {
        if (*print) return print_command(pa);
        if (*delta) return delta_command(da);
        std::string message;
        const int status =
            *exp ? run_export(export_db, export_out, message) : run_import(import_in, import_out, message);
        return finish(status, message);
    } catch (const std::exception& e) {
        return fail(e.what());
    }
}
