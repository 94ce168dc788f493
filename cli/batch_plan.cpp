// Planning a batch of jobs: report names, exit status, the stop note.
#include "cli/batch_plan.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <map>
#include <memory>
#include <system_error>
#include <thread>
#include <variant>

#include "cli/batch_index.h"
#include "cli/batch_scratch.h"
#include "cli/options.h"
#include "cli/output_file.h"
#include "cli/platform.h"
#include "cli/shown.h"

namespace fs = std::filesystem;

namespace cli {

// Plans a batch of print or delta jobs, has run_batch carry it out, and turns the statuses into an
// exit code, an optional index and a closing message. run_reports drives the other functions in a
// fixed order: outputs are checked for clashes before anything is created, then come the scratch
// folder, the output directory, the shared inputs and the tasks. A Windows worker repeats this
// planning up to run_batch, so tasks must come out with the same count, order, labels and outputs
// each time. Outputs, labels, kept jobs, scratch files and statuses are all matched by task index.
int default_jobs() {
    const unsigned n = std::thread::hardware_concurrency();
    // hardware_concurrency may return 0 when the count cannot be determined; one worker still
    // makes progress.
    return n > 0 ? static_cast<int>(n) : 1;
}

Encoding batch_encoding(const std::string& option) { return encoding_for(option.empty() ? "native" : option, false); }

bool report_stem(const std::string& db, std::string& stem, std::string& error) {
    fs::path name = path_of(db).filename();
    // Only the last extension goes: "a/sales.old.db" gives "sales.old". Databases that differ only
    // in folder or last extension share a stem, and unique_outputs refuses the resulting clash.
    std::string s = utf8_of(name.stem());
    // A path that ends in a separator has an empty file name. On failure stem keeps its former
    // value.
    if (s.empty() || s == "." || s == "..") {
        error = db + ": cannot name a report after it (no file name)";
        return false;
    }
    stem = s;
    return true;
}

bool unique_outputs(const std::vector<std::string>& outputs, const std::vector<std::string>& labels,
                    std::string& error) {
    // By name, and by the file a name leads to (a link in the directory).
    std::map<std::string, size_t> seen_name, seen_file;
    for (size_t i = 0; i < outputs.size(); ++i) {
        // emplace leaves an existing entry alone, so on a clash the iterator leads to the earlier
        // task. For outputs a, b, a the third insert yields index 0, and the message names labels
        // 0 and 2.
        auto [by_name, new_name] = seen_name.emplace(outputs[i], i);
        auto [by_file, new_file] = seen_file.emplace(output_identity(outputs[i]), i);
        if (!new_name || !new_file) {
            const size_t first = !new_name ? by_name->second : by_file->second;
            error = labels[first] + " and " + labels[i] + " would both be written to " +
                    (!new_name ? outputs[i] : "one file (" + outputs[first] + " and " + outputs[i] + ")");
            return false;
        }
    }
    return true;
}

bool make_dir(const std::string& dir, std::string& error) {
    std::error_code ec;
    // The returned bool is ignored because it is also false for a directory that already exists;
    // ec and is_directory decide.
    fs::create_directories(path_of(dir), ec);
    if (ec || !fs::is_directory(path_of(dir))) {
        error = "cannot create the directory " + dir + (ec ? " (" + ec.message() + ")" : std::string());
        return false;
    }
    return true;
}

std::string report_path(const std::string& dir, const std::string& name, const char* extension) {
    // The extension is appended as text rather than replaced, so "sales.old" becomes
    // "sales.old.txt" and keeps its dot.
    return utf8_of(path_of(dir) / path_of(name + extension));
}

Tally tally(const BatchResult& r, bool delta) {
    Tally t;
    // Any status other than the expected ones counts as failed. On Windows that includes tasks a
    // stop kept from starting, since their status is preset to kBadInput.
    for (int s : r.status) {
        if (delta)
            (s == kAlike ? t.alike : s == kDiffer ? t.differ : t.failed)++;
        else
            (s == kOk ? t.alike : t.failed)++;
    }
    return t;
}

namespace {

void add_databases(const ReportJob& job, Inputs& inputs) {
    if (const PrintJob* print = std::get_if<PrintJob>(&job)) {
        inputs.add_database(print->db);
        return;
    }
    const DeltaJob& delta = std::get<DeltaJob>(job);
    inputs.add_database(delta.old_db);
    inputs.add_database(delta.new_db);
}

// Below this many items a batch's files are looked at on this thread alone.
constexpr size_t kItemsPerThread = 16;

// Runs part(k, parts) for k below parts, on up to parts threads (this one
// among them), where each call looks at the items k, k + parts, ... of n. A
// thread that cannot start leaves its part to this one.
template <class Part>
void in_parts(size_t n, size_t parts, const Part& part) {
    // With 40 items and 4 parts asked for, 40 / 16 + 1 = 3 parts run; below 16 items there is one.
    // The reduced number is also the stride given to part, otherwise items would be skipped.
    parts = std::max<size_t>(1, std::min(parts, n / kItemsPerThread + 1));
    std::vector<std::thread> started;
    for (size_t k = 0; k + 1 < parts; ++k) {
        try {
            // part may be captured by reference because all threads are joined before this
            // function returns; k changes with the loop and must be copied.
            started.emplace_back([&part, k, parts] { part(k, parts); });
        } catch (const std::system_error&) {
            part(k, parts);
        }
    }
    part(parts - 1, parts);
    for (std::thread& t : started) t.join();
}

// The inputs of the batch: the databases of its reports, in parts gathered
// side by side (a database costs a score of calls on the system, which for
// hundreds of them add up before any worker starts), and the list file.
std::shared_ptr<const BatchInputs> gather_inputs(const std::vector<BatchReport>& reports, const std::string& list) {
    auto inputs = std::make_shared<BatchInputs>();
    in_parts(reports.size(), BatchInputs::kParts, [&](size_t k, size_t parts) {
        // Each call fills only its own inputs->parts[k], so no lock is needed. Parts beyond the
        // number in use stay empty.
        for (size_t i = k; i < reports.size(); i += parts) add_databases(reports[i].job, inputs->parts[k]);
    });
    // Runs after the join, when no thread is still filling parts[0].
    if (!list.empty()) inputs->parts[0].add_file(list);
    return inputs;
}

int batch_exit(const BatchResult& r) {
    // Stopped by a signal: the shell's status for it (130, 143).
    if (r.signal) return 128 + r.signal;
    // Relies on worse outcomes having larger status values. An empty batch gives kOk.
    int worst = kOk;
    for (int s : r.status) worst = std::max(worst, s);
    return worst;
}

}  // namespace

int run_reports(std::vector<BatchReport> reports, const std::string& out_dir, const std::string& list, int jobs,
                const std::string& index_form) {
    // The first report decides the kind for the whole batch; an empty batch counts as print.
    const bool delta = !reports.empty() && std::holds_alternative<DeltaJob>(reports.front().job);
    const bool indexed = !index_form.empty();
    std::vector<std::string> outputs, labels;
    for (const BatchReport& r : reports) {
        // Copied now, because the jobs are moved out of reports below.
        outputs.push_back(std::visit([](const auto& job) { return job.out; }, r.job));
        labels.push_back(r.label);
    }
    const std::string index_html_file = utf8_of(path_of(out_dir) / "index.html");
    const std::string index_json_file = utf8_of(path_of(out_dir) / "index.json");
    std::string error;
    {
        // No report may take the index's place.
        std::vector<std::string> all = outputs, names = labels;
        if (indexed) {
            all.insert(all.end(), {index_html_file, index_json_file});
            names.insert(names.end(), {"the index", "the index"});
        }
        if (!unique_outputs(all, names, error)) return fail(error);
    }
    BatchScratch scratch;
    // Must be open before run_batch, since started workers find the folder through the
    // environment. scratch lives until this function returns, so the facts files are still there
    // when the index is built.
    if (indexed && !scratch.open(error)) return fail("cannot keep the facts of the index (" + error + ")", kNotWritten);
    // A directory that cannot be made: no report is written.
    // The folder stays only when a report went into it.
    std::error_code ec;
    // Has to be asked before make_dir, which would make the answer true every time.
    const bool had_dir = fs::exists(path_of(out_dir), ec);
    if (!make_dir(out_dir, error)) return fail(error, delta ? kTrouble : kNotWritten);
    const std::shared_ptr<const BatchInputs> inputs = gather_inputs(reports, list);
    std::vector<BatchTask> tasks;
    std::vector<ReportJob> kept;
    for (size_t i = 0; i < reports.size(); ++i) {
        ReportJob job = std::move(reports[i].job);
        std::visit([&](auto& j) { j.batch_inputs = inputs; }, job);
        // The index needs the database names after the run, while reports[i].job has been moved
        // from and the task holds its own copy.
        kept.push_back(job);
        if (!indexed) {
            tasks.push_back({reports[i].label, outputs[i], [job](std::string& m) { return run_report(job, m); }});
            continue;
        }
        // The worker leaves what the index shows of its report.
        tasks.push_back({reports[i].label, outputs[i], [job, facts_file = scratch.file(i)](std::string& m) {
                             ReportFacts facts;
                             const int status = run_report(job, m, &facts);
                             // The facts go through a file because the worker may be another
                             // process. They are saved for failed jobs too, so that the index can
                             // give the reason.
                             save_file(facts_file, saved_facts(status, m, facts));
                             return status;
                         }});
    }

    const BatchResult r = run_batch(tasks, jobs ? jobs : default_jobs(), is_terminal(2));
    int status = batch_exit(r);
    // A stopped batch gets no index.
    if (indexed && !r.signal) {
        std::vector<IndexRow> rows;
        for (size_t i = 0; i < kept.size(); ++i) {
            IndexRow row;
            if (const PrintJob* p = std::get_if<PrintJob>(&kept[i])) {
                row.old_file = index_file(p->db);
            } else {
                const DeltaJob& d = std::get<DeltaJob>(kept[i]);
                row.old_file = index_file(d.old_db);
                row.new_file = index_file(d.new_db);
            }
            const int s = r.status[i];
            const bool written = delta ? s == kAlike || s == kDiffer : s == kOk;
            row.status = !written ? "failed" : !delta ? "printed" : s == kAlike ? "alike" : "differ";
            std::string bytes;
            // A missing or unreadable facts file does not drop the row. The substitute message
            // survives only for a failed job, as it is cleared below for a written report.
            if (!load_file(scratch.file(i), bytes) || !restored_facts(bytes, row.message, row.facts))
                row.message = "the worker ended before its report";
            if (written) {
                row.message.clear();
                row.report = utf8_of(path_of(outputs[i]).filename());
            }
            rows.push_back(std::move(row));
        }
        // Both documents are built before either is written. The JSON goes first, and if it fails
        // the HTML is not tried.
        for (const auto& [file, bytes] : {std::pair{index_json_file, index_json(delta, index_form, rows)},
                                          std::pair{index_html_file, index_html(delta, index_form, rows)}}) {
            std::string reason;
            OutputFile out;
            const Inputs* parts = inputs->parts;
            static_assert(BatchInputs::kParts == 4, "every part is checked here");
            // The batch's inputs are passed so that the index, like a report, cannot replace one
            // of them. The steps stop at the first failure, which supplies the reason.
            if (!out.open(file, {&parts[0], &parts[1], &parts[2], &parts[3]}, reason) || !out.write(bytes, reason) ||
                !out.commit(reason)) {
                say("cannot write the index " + file + " (" + reason + ")");
                // max can only raise the status, so a worse result from a job is kept.
                status = std::max(status, delta ? kTrouble : kNotWritten);
                break;
            }
        }
    }
    const Tally t = tally(r, delta);
    // remove fails on a directory with files in it, and ec absorbs that. If every job failed but
    // an index was written, the new directory therefore stays.
    if (t.written() == 0 && !had_dir) fs::remove(path_of(out_dir), ec);  // only when empty
    const std::string n = std::to_string(tasks.size());
    if (r.signal) {
        say("stopped by " + stop_cause(r.signal) + "; " + std::to_string(t.written()) + " of " + n +
            " reports were written, unfinished ones removed");
    } else if (delta) {
        std::string summary = "compared " + n + " pairs into " + out_dir + ": " + std::to_string(t.alike) + " alike, " +
                              std::to_string(t.differ) + " differ";
        if (t.failed) summary += ", " + std::to_string(t.failed) + " failed";
        say(summary);
    } else {
        // For prints, tally counts the printed reports in alike.
        std::string summary = "printed " + std::to_string(t.alike) + " of " + n + " databases into " + out_dir;
        if (t.failed) summary += "; " + std::to_string(t.failed) + " failed";
        say(summary);
    }
    return status;
}

}  // namespace cli
