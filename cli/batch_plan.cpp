// Planning a batch of jobs: report names, exit status, the stop note.
#include "cli/batch_plan.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <map>
#include <thread>

#include "cli/options.h"
#include "cli/output_file.h"
#include "cli/platform.h"
#include "cli/shown.h"

namespace fs = std::filesystem;

namespace cli {

// Prepares a batch before its workers start and reduces its result to one exit status afterwards.
// Callers take stems from the database names, build output paths from them, pass these through
// unique_outputs and only then call make_dir, so a refused plan creates no directory. The checks
// print nothing: they return false and leave the reason in error.
int default_jobs() {
    const unsigned n = std::thread::hardware_concurrency();
    return n > 0 ? static_cast<int>(n) : 1;
}

Encoding batch_encoding(const std::string& option) { return encoding_for(option.empty() ? "native" : option, false); }

// Only the last extension goes: "a/site1.db" gives "site1" and "x.tar.db" gives "x.tar". A path
// that ends in a slash has no file name and is refused; stem is then left as it was.
bool report_stem(const std::string& db, std::string& stem, std::string& error) {
    fs::path name = path_of(db).filename();
    std::string s = utf8_of(name.stem());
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
        // emplace keeps an entry that is already there, so after a clash the iterator leads to the
        // earlier task, whose label the message needs.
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
    fs::create_directories(path_of(dir), ec);
    if (ec || !fs::is_directory(path_of(dir))) {
        error = "cannot create the directory " + dir + (ec ? " (" + ec.message() + ")" : std::string());
        return false;
    }
    return true;
}

// The maximum works because the statuses rise with severity: 0, 1 and 2 together give 2. A batch
// without tasks gives kOk.
int batch_exit(const BatchResult& r) {
    // Stopped by a signal: the shell's status for it (130, 143).
    if (r.signal) return 128 + r.signal;
    int worst = kOk;
    for (int s : r.status) worst = std::max(worst, s);
    return worst;
}

int interrupted(const BatchResult& r, bool delta) {
    size_t finished = 0;
    // In a delta batch kDiffer also means that a report was written, so it counts as finished.
    for (int s : r.status) finished += s == kOk || (delta && s == kDiffer);
    say("stopped by " + stop_cause(r.signal) + "; " + std::to_string(finished) + " of " +
        std::to_string(r.status.size()) + " reports were written, unfinished ones removed");
    return batch_exit(r);
}

}  // namespace cli
