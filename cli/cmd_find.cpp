// dbprint find: the lines of printouts that match a pattern, with their
// context, as grep finds lines of files.
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "cli/batch_plan.h"
#include "cli/batch_scratch.h"
#include "cli/commands.h"
#include "cli/delta_views.h"
#include "cli/find.h"
#include "cli/html.h"
#include "cli/json_text.h"
#include "cli/list_file.h"
#include "cli/options.h"
#include "cli/platform.h"
#include "cli/shown.h"

namespace cli {

namespace {

// The help's closing text. The statuses it promises are the three constants below, combined at the
// end of find_command.
constexpr const char* kFindExamples = R"(
Examples:
  dbprint find 4711 customer.db                 every line that shows 4711
  dbprint find -F -i 'do not disturb' sites/*.db
  dbprint find -c '^21[0-9] ' sites/*.db        matching lines per database
  dbprint find --format json --list sites.txt 'Nie przeszkadzać'

Each match is shown under the name of its section and the heading lines
above it, as the delta report shows its context. The pattern is an extended
regular expression (a fixed string with -F) in UTF-8, matched against the
printout decoded from the database's character set. Output is UTF-8. Exit
status: 0 a line matched, 1 none matched, 2 a database could not be searched
or bad arguments.)";

// Statuses as grep's.
constexpr int kFound = 0;
// Also the starting value in find_command: it stays unless some database reports a match.
constexpr int kNotFound = 1;
// Outranks the other two: one database in trouble decides the exit status, even if others had
// matches.
constexpr int kTrouble = 2;

// The parser writes the flags straight into options, but its pattern, json and color are set by
// find_command from the separate fields here. has_pattern decides whether the first of args is the
// pattern or already a database, and jobs is 0 when -j was not given.
struct FindArgs {
    FindOptions options;
    std::string pattern, format = "text", color, list;
    bool has_pattern = false;
    int jobs = 0;
    std::vector<std::string> args;
};

// A result as a worker leaves it: "status count error-length\n", the error,
// then the output.
std::string saved(const FindResult& r) {
    // The length of the error marks where the output begins, so both may hold newlines or any
    // other bytes. Status 0, count 2, no error and the output "abc" are saved as "0 2 0", a
    // newline and "abc".
    return std::to_string(r.status) + ' ' + std::to_string(r.count) + ' ' + std::to_string(r.error.size()) + '\n' +
           r.error + r.output;
}

// The reverse of saved. On failure r may be partly filled, so the caller has to overwrite it, as
// search_all does.
bool restore(const std::string& bytes, FindResult& r) {
    std::istringstream f(bytes);
    size_t error_size = 0;
    // The newline has to follow the third number directly; an empty file or a header cut short
    // fails here.
    if (!(f >> r.status >> r.count >> error_size) || f.get() != '\n') return false;
    // The position just after the header's newline. For "0 2 0", a newline and "abc" it is 6, and
    // with an error length of 0 the output is the text from 6 on.
    const size_t at = static_cast<size_t>(f.tellg());
    if (at + error_size > bytes.size()) return false;
    r.error = bytes.substr(at, error_size);
    r.output = bytes.substr(at + error_size);
    return true;
}

// Searches every database, in parallel workers when there are several and
// jobs allow; the results in the order of dbs. signal: the one that stopped
// the workers, or 0.
std::vector<FindResult> search_all(const std::vector<std::string>& dbs, const Matcher& m, const FindOptions& o,
                                   int jobs, int& signal) {
    // Sized in advance, so that results[i] belongs to dbs[i] whatever order the workers finish in.
    std::vector<FindResult> results(dbs.size());
    // With one job or one database the search stays in this process and needs no files. signal is
    // not set on this path, so the caller must start it at 0.
    if (jobs == 1 || dbs.size() < 2) {
        for (size_t i = 0; i < dbs.size(); ++i) results[i] = find_in_database(dbs[i], m, o);
        return results;
    }
    BatchScratch scratch;
    std::string error;
    if (!scratch.open(error)) {
        // Without a place for the results: one database after the other.
        for (size_t i = 0; i < dbs.size(); ++i) results[i] = find_in_database(dbs[i], m, o);
        return results;
    }
    std::vector<BatchTask> tasks;
    for (size_t i = 0; i < dbs.size(); ++i) {
        const std::string file = scratch.file(i);
        // i and file are copied because the loop has moved on by the time the task runs; the rest
        // is captured by reference, which holds since run_batch is called before this function
        // returns. The result travels through a file because workers are separate processes, and
        // what they store in results would not be seen here.
        tasks.push_back({dbs[i], file, [&, i, file](std::string& message) {
                             const FindResult r = find_in_database(dbs[i], m, o);
                             // If the file cannot be kept, the search status is still returned,
                             // but the loading below fails and records the database as trouble.
                             if (!save_file(file, saved(r)))
                                 message = dbs[i] + ": cannot keep the result of the search";
                             return r.status;
                         }});
    }
    const BatchResult b = run_batch(tasks, jobs, false);
    for (size_t i = 0; i < dbs.size(); ++i) {
        std::string bytes;
        // A missing file and a damaged one are treated alike, as when a worker was stopped before
        // it could save.
        if (!load_file(tasks[i].output, bytes) || !restore(bytes, results[i])) {
            results[i].status = kTrouble;
            results[i].count = 0;
            results[i].error = dbs[i] + ": the search did not finish";
            results[i].output.clear();
            // The JSON form needs an object for this database too: find_command puts a comma
            // before every entry but the first, and an empty one would break the array.
            if (o.json)
                results[i].output = "{\"file\":" + json_string(html::file_name_utf8(dbs[i])) +
                                    ",\"error\":" + json_string(results[i].error) + "}";
        }
    }
    signal = b.signal;
    return results;
}

// Works out pattern and databases, compiles the pattern once, searches, and prints only after the
// whole search is over. The arguments are not const because the pattern is moved out of the
// positional ones into its own field.
int find_command(FindArgs& a) {
    std::vector<std::string> dbs;
    // Without -e the first argument is the pattern: "find 4711 customer.db" looks for 4711 in
    // customer.db. With -e the same words would both be databases.
    if (!a.has_pattern) {
        if (a.args.empty()) return fail("PATTERN is required: what to look for");
        a.pattern = a.args.front();
        dbs.assign(a.args.begin() + 1, a.args.end());
    } else {
        dbs = a.args;
    }
    std::string error;
    if (!a.list.empty()) {
        std::vector<ListLine> lines;
        if (!read_list(a.list, "databases", lines, error)) return fail(error);
        for (ListLine& line : lines) dbs.push_back(std::move(line.text));
    }
    if (dbs.empty()) return fail("no databases to search (give DB arguments or --list FILE)");
    FindOptions& o = a.options;
    o.pattern = a.pattern;
    o.json = a.format == "json";
    // Counts and JSON never get escapes, even with --color=always; a count simply ignores the
    // option, while JSON refuses it in the next check.
    o.color = !o.json && !o.count && color_wanted(a.color.empty() ? "auto" : a.color, takes_escapes(1));
    if (o.json && !a.color.empty() && a.color != "never") return fail("--color applies to the text form only");
    Matcher matcher;
    // Compiled before any worker starts, so a bad pattern gives one message and not one per
    // database.
    if (!matcher.compile(o, error)) return fail(error);

    int signal = 0;
    const std::vector<FindResult> results = search_all(dbs, matcher, o, a.jobs ? a.jobs : default_jobs(), signal);
    // Tested before the first output, so an interrupted search prints no partial results. The
    // status follows the shells' custom: signal 2 gives 130.
    if (signal) return fail("stopped by " + stop_cause(signal), 128 + signal);
    int status = kNotFound;
    bool trouble = false, wrote = false;
    if (o.json)
        std::fputs(("{\"version\":1,\"pattern\":" + json_string(o.pattern) + ",\"databases\":[").c_str(), stdout);
    for (size_t i = 0; i < results.size(); ++i) {
        const FindResult& r = results[i];
        if (r.status == kFound) status = kFound;
        // The error is reported and the loop goes on, so the matches of the other databases still
        // appear.
        if (r.status == kTrouble) {
            trouble = true;
            say(r.error);
        }
        std::string piece;
        // In JSON a database in trouble is printed too, with its output as the array entry. The
        // two text branches below leave it out.
        if (o.json) {
            piece = (i > 0 ? "," : "") + r.output;
        } else if (r.status != kTrouble && o.count) {
            // The name goes before the count only when there are several databases, as grep does
            // with files. A count is printed for a database without matches as well.
            piece = (dbs.size() > 1 ? shown(dbs[i]) + ":" : std::string()) + r.output + "\n";
        } else if (r.status != kTrouble && !r.output.empty()) {
            // A blank line between the matches of two databases.
            piece = (wrote ? "\n" : "") + r.output;
        }
        // Written by length, so a zero byte in a printout does not cut the piece short.
        std::fwrite(piece.data(), 1, piece.size(), stdout);
        wrote |= !piece.empty();
    }
    if (o.json) std::fputs("]}\n", stdout);
    // Checked before the status is returned, so a full disk or a closed pipe is not reported as a
    // successful search.
    if (std::fflush(stdout) != 0 || std::ferror(stdout)) return fail("cannot write the results to standard output");
    // Statuses 0, 2 and 1 from three databases give 2; 0 and 1 give 0.
    return trouble ? kTrouble : status;
}

}  // namespace

// As the parser fills the fields after this function has returned, they are held by a shared
// pointer that the callbacks copy.
Command add_find_command(CLI::App& app) {
    auto a = std::make_shared<FindArgs>();
    CLI::App* find = app.add_subcommand("find", "Show the lines of printouts that match a pattern, in context");
    find->footer(kFindExamples);
    find->add_flag("-F,--fixed-strings", a->options.fixed, "PATTERN is a fixed string, not a regular expression");
    find->add_flag("-i,--ignore-case", a->options.ignore_case, "Capitals and small letters match each other");
    find->add_flag("-c,--count", a->options.count, "Only the number of matching lines of each database");
    find->add_flag("--short", a->options.short_list, "Search the short printouts");
    // The extra callback records that -e was used, as find_command must know this to read the
    // positional arguments and does not infer it from the pattern's text.
    find->add_option("-e,--regexp", a->pattern, "The pattern (for one that begins with '-'); every argument is a DB")
        ->option_text("PATTERN")
        ->each([a](const std::string&) { a->has_pattern = true; });
    find->add_option("--format", a->format, "text: the matches in context; json: for scripts")
        ->check(CLI::IsMember({"text", "json"}));
    // As delta's: a bare --color is always, and the next argument stays the pattern.
    find->add_flag("--color{always}", a->color,
                   "Mark the matches (auto: on a terminal, unless NO_COLOR is set or TERM is dumb; bare: always)")
        ->check(CLI::IsMember({"auto", "always", "never"}))
        ->option_text("[=WHEN]");
    // The range begins at 1, so 0 cannot be typed and is free to mean the default number of
    // workers.
    find->add_option("-j,--jobs", a->jobs, "Worker processes (default: the number of cores)")
        ->check(CLI::Range(1, 1024))
        ->option_text("N");
    find->add_option("--list", a->list, "Also search the databases of FILE, one per line")->option_text("FILE");
    // Pattern and databases share one list because the role of the first word depends on -e, which
    // may come after it on the command line; find_command separates them.
    find->add_option("ARGS", a->args, "PATTERN, then the databases (DB...)");
    return {find, [find, a] {
                const std::string empty = empty_name(*find);
                return empty.empty() ? find_command(*a) : fail(empty);
            }};
}

}  // namespace cli
