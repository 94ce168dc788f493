// dbprint print: the report of one database, or of many into a directory.
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "cli/batch_plan.h"
#include "cli/commands.h"
#include "cli/list_file.h"
#include "cli/options.h"
#include "cli/platform.h"
#include "cli/shown.h"

namespace cli {

namespace {

// Adds a subcommand that prints reports, and routes its run by the options given. The parser fills
// a shared PrintArgs, which print_command checks first for combinations that the parser does not
// rule out. With an output directory, print_batch gathers the databases of the arguments and the
// list, makes one job for each and hands them all to run_reports; otherwise a single job goes to
// run_print.
constexpr const char* kPrintExamples = R"(
Examples:
  dbprint print customer.db                     full report to the terminal
  dbprint print --short -o short.txt customer.db
  dbprint print --out-dir reports/ sites/*.db   one report per database
  dbprint print --out-dir reports/ --list sites.txt
  dbprint print --encoding utf-8 customer.db | less
  dbprint print --format html -o customer.html customer.db

A report named after each database (customer.db -> DIR/customer.txt) is
written with --out-dir, -j at a time. A list file holds one database per
line; blank lines and lines starting with # are skipped. Exit status: 0
printed, 1 a report could not be written, 2 bad arguments or a database that
cannot be opened.)";

struct PrintArgs {
    bool short_list = false;
    std::string out, out_dir, list, encoding, format = "text";
    int jobs = 0;
    std::vector<std::string> dbs;
};

// Every database of the arguments and of the list file into its report in
// out_dir, in parallel workers.
int print_batch(const PrintArgs& given) {
    // A copy, since the databases of the list file are added to dbs after those of the command
    // line, and the caller's arguments are const.
    PrintArgs a = given;
    std::string error;
    if (!a.list.empty()) {
        std::vector<ListLine> lines;
        if (!read_list(a.list, "databases", lines, error)) return fail(error);
        for (ListLine& line : lines) a.dbs.push_back(std::move(line.text));
    }
    // Tested only after the list has been added, so that DB arguments or a list alone are enough.
    if (a.dbs.empty()) return fail("no databases to print (give DB arguments or --list FILE)");
    const Encoding enc = batch_encoding(a.encoding);
    const PrintForm form = a.format == "html" ? PrintForm::html : PrintForm::text;
    std::vector<BatchReport> reports;
    for (const std::string& db : a.dbs) {
        std::string stem;
        // A name that gives no stem ends the batch here, before run_reports is called, so the
        // earlier databases are not printed either.
        if (!report_stem(db, stem, error)) return fail(error);
        const std::string out = report_path(a.out_dir, stem, form == PrintForm::html ? ".html" : ".txt");
        reports.push_back({db, PrintJob{db, out, a.short_list, enc, form, nullptr}});
    }
    // Pages get an index page over them.
    return run_reports(std::move(reports), a.out_dir, a.list, a.jobs, form == PrintForm::html ? "html" : "");
}

int print_command(const PrintArgs& a) {
    const PrintForm form = a.format == "html" ? PrintForm::html : PrintForm::text;
    if (form == PrintForm::html) {
        // Zero databases fail here too, so without --out-dir an HTML run never reaches the "DB is
        // required" message below.
        if (a.out_dir.empty() && a.dbs.size() != 1)
            return fail("--format html prints one database (use --out-dir DIR to print several)");
        if (!a.encoding.empty()) return fail("--encoding applies to the text report (HTML is always UTF-8)");
    }
    // The HTML checks come before this branch because they hold for batches as well: print_batch
    // relies on the encoding being empty when the form is HTML.
    if (!a.out_dir.empty()) return print_batch(a);
    if (a.dbs.empty()) return fail("DB is required: the database to print");
    if (a.dbs.size() != 1) return fail("print takes one database (use --out-dir DIR to print several)");
    // By now dbs holds exactly one name. The encoding depends on the destination as well as on the
    // option, so it is settled here, where the output is known.
    PrintJob job{a.dbs[0], a.out, a.short_list, encoding_for(a.encoding, is_standard_output(a.out)), form, nullptr};
    std::string message;
    const int status = run_print(job, message);
    return finish(status, message);
}

}  // namespace

Command add_print_command(CLI::App& app) {
    // The parser's options refer to the members of this struct, and the lambda's copy of the
    // pointer keeps them alive until the run.
    auto a = std::make_shared<PrintArgs>();
    CLI::App* print = app.add_subcommand("print", "Print the report of a database (or of many with --out-dir)");
    print->footer(kPrintExamples);
    print->add_flag("--short", a->short_list, "The short report (37 sections) instead of the full one");
    CLI::Option* out = add_report_output(print, a->out);
    CLI::Option* out_dir = add_out_dir(print, out, a->out_dir, "Print every database into DIR, one report each");
    add_jobs_and_encoding(print, out_dir, a->jobs, a->encoding);
    print->add_option("--format", a->format, "text: the report; html: the report as a web page with contents")
        ->check(CLI::IsMember({"text", "html"}));
    add_list(print, out_dir, a->list, "Read databases from FILE, one per line (with --out-dir)");
    print->add_option("DB", a->dbs, "The database file (several with --out-dir)");
    return {print, [print, a] {
                const std::string empty = empty_name(*print);
                return empty.empty() ? print_command(*a) : fail(empty);
            }};
}

}  // namespace cli
