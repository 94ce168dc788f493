// dbprint delta: what differs between two databases, as the text report or
// one of its other forms; or many pairs into a directory.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "cli/batch_plan.h"
#include "cli/commands.h"
#include "cli/delta_views.h"
#include "cli/list_file.h"
#include "cli/options.h"
#include "cli/platform.h"
#include "cli/shown.h"

namespace cli {

namespace {

// Shown below the options in the help. The pair syntax described here is that of split_pair, and
// --exit-zero is applied in the callback of add_delta_command; a change to either has to be made
// here too.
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
that cannot be opened, a report that cannot be written); with --exit-zero 0
for both alike and differ, as git's external diff wants.)";

// CLI11 fills the fields while parsing and delta_command reads them afterwards. An empty string,
// or 0 for jobs, means that the option was not given. choose_form relies on this for color: an
// explicit auto is refused with JSON, while no --color at all is accepted.
struct DeltaArgs {
    bool short_list = false, summary = false;
    std::string out, out_dir, list, encoding, color, format = "text";
    int jobs = 0;
    std::vector<std::string> args;
};

// OLD=NEW, or OLD<TAB>NEW in list files.
bool split_pair(const std::string& s, std::pair<std::string, std::string>& pair) {
    // The tab is looked for first, so that a list file can name paths that contain "=": "a=1.db",
    // a tab and "b.db" split at the tab. Without a tab the first "=" divides, and any later one
    // belongs to the new name.
    size_t at = s.find('\t');
    if (at == std::string::npos) at = s.find('=');
    // Both sides need a name. In "a.db=" the sign is at 4 and the size is 5, so the new side is
    // empty and the pair is refused. pair is left untouched on failure.
    if (at == std::string::npos || at == 0 || at + 1 == s.size()) return false;
    pair = {s.substr(0, at), s.substr(at + 1)};
    return true;
}

// The form of the delta that the options ask for, chosen once. False with
// the reason when they contradict each other; form is then the other
// form that was asked for.
bool choose_form(const DeltaArgs& a, DeltaForm& form, std::string& error) {
    // Escapes are considered for automatic colour only if the report goes to standard output
    // (descriptor 1) and that takes them; a file or a directory of reports gets plain text.
    const bool to_terminal = is_standard_output(a.out) && a.out_dir.empty() && takes_escapes(1);
    // The plain report accepts any --color and --encoding, so this path cannot fail. With
    // --color=always it gives the colored form even for --out-dir, which delta_command then turns
    // down.
    if (!a.summary && a.format == "text") {
        form = color_wanted(a.color.empty() ? "auto" : a.color, to_terminal) ? DeltaForm::colored : DeltaForm::text;
        return true;
    }
    // Set before the checks below, since delta_command looks at the form even when this function
    // fails. --summary wins over --format here.
    form = a.summary ? DeltaForm::summary : a.format == "html" ? DeltaForm::html : DeltaForm::json;
    if (a.summary && a.format != "text")
        error = "--summary and --format exclude each other";
    else if (!a.color.empty() && a.color != "never")
        error = "--color applies to the text report only";
    else if (a.format != "text" && !a.encoding.empty())
        error = "--encoding applies to the text report and the summary (HTML and JSON are always UTF-8)";
    // The result rests on error alone, so the caller has to pass it in empty.
    return error.empty();
}

// The pairs of the arguments and of the list file, each compared into its
// report in out_dir, in parallel workers.
int delta_batch(const DeltaArgs& a, DeltaForm form) {
    // The pairs are all collected and checked before the first comparison, so one malformed pair
    // stops the batch before any report is begun.
    std::vector<std::pair<std::string, std::string>> pairs;
    for (const std::string& s : a.args) {
        std::pair<std::string, std::string> p;
        if (!split_pair(s, p)) return fail("'" + s + "' is not a pair OLD=NEW");
        pairs.push_back(p);
    }
    if (!a.list.empty()) {
        std::vector<ListLine> lines;
        std::string error;
        if (!read_list(a.list, "pairs", lines, error)) return fail(error);
        // Pairs from the list follow those of the arguments. The message gives file and line
        // number, as in pairs.txt:3, to find the entry in a long list.
        for (const ListLine& line : lines) {
            std::pair<std::string, std::string> p;
            if (!split_pair(line.text, p))
                return fail(a.list + ":" + std::to_string(line.number) + ": not a pair OLD=NEW");
            pairs.push_back(p);
        }
    }
    // Reached when there are no arguments and either no list file or one without entries.
    if (pairs.empty()) return fail("no pairs to compare (give OLD=NEW arguments or --list FILE)");

    std::string error;
    const Encoding enc = batch_encoding(a.encoding);
    std::vector<BatchReport> reports;
    for (const auto& [old_db, new_db] : pairs) {
        std::string s1, s2;
        if (!report_stem(old_db, s1, error) || !report_stem(new_db, s2, error)) return fail(error);
        // Two databases with the same stem share it as the name of the report: site1 and site1
        // give site1, while old and new give old--new. The form is text, HTML or JSON by now, as
        // delta_command lets no other through, so .txt stands for the text report alone.
        const std::string out = report_path(a.out_dir, s1 == s2 ? s1 : s1 + "--" + s2,
                                            form == DeltaForm::html   ? ".html"
                                            : form == DeltaForm::json ? ".json"
                                                                      : ".txt");
        reports.push_back({old_db + "=" + new_db, DeltaJob{old_db, new_db, out, a.short_list, enc, form, nullptr}});
    }
    // Beside the reports, an index of every pair.
    return run_reports(std::move(reports), a.out_dir, a.list, a.jobs,
                       form == DeltaForm::html   ? "html"
                       : form == DeltaForm::json ? "json"
                                                 : "text");
}

// The checks run from the form to the number of databases and then to the contradictions between
// options, so with several mistakes the first in that order is reported. Only after them does the
// work go to delta_batch or to a single run_delta.
int delta_command(const DeltaArgs& a) {
    DeltaForm form = DeltaForm::text;
    std::string error;
    // The outcome is kept and not acted on yet: form is valid in either case, and the checks on
    // the number of databases come first.
    const bool chosen = choose_form(a, form, error);
    // A batch writes the text report, HTML or JSON of each pair.
    const bool batch_form = form == DeltaForm::text || form == DeltaForm::html || form == DeltaForm::json;
    // Summary and coloured output exist for a single pair only, so any batch option contradicts
    // them.
    if (!batch_form) {
        if (!a.out_dir.empty() || !a.list.empty() || a.jobs)
            return fail("--summary and --color=always compare one pair (no --out-dir, --list or -j)");
        if (a.args.size() != 2) return fail("delta takes two databases, OLD_DB NEW_DB");
    } else if (form != DeltaForm::text && a.out_dir.empty() && a.args.size() != 2) {
        return fail("delta takes two databases, OLD_DB NEW_DB (or pairs with --out-dir)");
    }
    // From here on the options agree with each other.
    if (!chosen) return fail(error);
    if (!a.out_dir.empty()) return delta_batch(a, form);
    // This can only catch the plain text report; the other forms have had their arguments counted
    // above.
    if (a.args.size() != 2) return fail("delta takes two databases, OLD_DB NEW_DB (or pairs with --out-dir)");
    // The encoding depends on the destination as well as on --encoding, so it is settled here,
    // where both are known.
    DeltaJob job{a.args[0], a.args[1], a.out, a.short_list, encoding_for(a.encoding, is_standard_output(a.out)),
                 form,      nullptr};
    std::string message;
    const int status = run_delta(job, message);
    return finish(status, message);
}

}  // namespace

// The arguments live in a shared pointer because CLI11 keeps references to the fields until it
// parses, and the callback reads them later still. The callback holds its own copy of the pointer,
// which keeps them alive after this function returns.
Command add_delta_command(CLI::App& app) {
    auto a = std::make_shared<DeltaArgs>();
    CLI::App* delta = app.add_subcommand("delta", "Print what differs between two databases");
    delta->footer(kDeltaExamples);
    delta->add_flag("--short", a->short_list, "Compare the short reports");
    // Kept apart from DeltaArgs, as it changes nothing in the comparison, only the exit status at
    // the very end.
    auto exit_zero = std::make_shared<bool>(false);
    delta->add_flag("--exit-zero", *exit_zero, "Exit 0 when the databases differ too (for git's external diff)");
    CLI::Option* out = add_report_output(delta, a->out);
    CLI::Option* out_dir = add_out_dir(delta, out, a->out_dir, "Compare many pairs, one report each in DIR");
    add_list(delta, out_dir, a->list, "Read pairs from FILE, one OLD=NEW per line (with --out-dir)");
    add_jobs_and_encoding(delta, out_dir, a->jobs, a->encoding);
    // CLI11 refuses --summary together with --out-dir while parsing, before delta_command runs.
    delta
        ->add_flag("--summary", a->summary,
                   "One line per differing section: removed, added and changed rows, then a total")
        ->excludes(out_dir);
    // A flag with a value after "=": a bare --color is always (as in git and
    // ls), and the next argument stays a database.
    delta
        ->add_flag("--color{always}", a->color,
                   "Colour the text report: removed red, added green, changed fields highlighted "
                   "(auto: on a terminal, unless NO_COLOR is set or TERM is dumb; bare: always)")
        ->check(CLI::IsMember({"auto", "always", "never"}))
        ->option_text("[=WHEN]");
    // The default "text" cannot be told from an explicit --format text, so choose_form accepts
    // --summary --format text.
    delta
        ->add_option("--format", a->format,
                     "text: the report; html: a web page, old and new side by side; json: for scripts")
        ->check(CLI::IsMember({"text", "html", "json"}));
    // The number of names is not limited here, because it depends on --out-dir; delta_command
    // counts them.
    delta->add_option("DB", a->args, "OLD_DB NEW_DB, or OLD=NEW pairs with --out-dir");
    return {delta, [delta, a, exit_zero] {
                // A text from empty_name is the message of a refusal, and then nothing is
                // compared.
                const std::string empty = empty_name(*delta);
                const int status = empty.empty() ? delta_command(*a) : fail(empty);
                // Only status 1, databases that differ, becomes 0. Trouble keeps its 2, so that
                // git still sees a failed comparison.
                return *exit_zero && status == 1 ? 0 : status;
            }};
}

}  // namespace cli
