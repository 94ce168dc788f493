// A batch of print or delta jobs with --out-dir: the report names in the
// directory, the one runner of both, and the exit status and tally.
#pragma once

#include <string>
#include <vector>

#include "cli/batch.h"
#include "cli/jobs.h"

namespace cli {

// The worker count when -j is not given: the number of cores.
int default_jobs();

// Reports written by a batch go to files: their own bytes unless asked otherwise.
Encoding batch_encoding(const std::string& option);

// The report name of a database: its base name without extension.
bool report_stem(const std::string& db, std::string& stem, std::string& error);

// Refuses two tasks that would write the same report; labels name the tasks.
bool unique_outputs(const std::vector<std::string>& outputs, const std::vector<std::string>& labels,
                    std::string& error);

// Creates dir and its parents.
bool make_dir(const std::string& dir, std::string& error);

// The file of the report named name in dir, with extension (".txt").
std::string report_path(const std::string& dir, const std::string& name, const char* extension = ".txt");

// One report of a batch: its label in messages and the progress bar, and
// its job, whose output is the report's file.
struct BatchReport {
    std::string label;
    ReportJob job;
};

// What the jobs of a batch came to: reports alike (for a print: printed)
// and differing (a delta's), jobs that failed.
struct Tally {
    size_t alike = 0, differ = 0, failed = 0;
    size_t written() const { return alike + differ; }
};
Tally tally(const BatchResult& r, bool delta);

// Runs a batch of reports of one kind, print or delta, into out_dir: no two
// of them may write one file, and none may replace a database of the batch
// or the list file. The jobs run in parallel workers, jobs at a time (0:
// default_jobs()); the tally is said at the end. Returns the exit status of
// the batch: the worst of its jobs, or the shell's status for the signal
// that stopped it. With index_form (the reports' form, "text", "html" or
// "json"), index.html and index.json in out_dir list every report.
int run_reports(std::vector<BatchReport> reports, const std::string& out_dir, const std::string& list, int jobs,
                const std::string& index_form = "");

}  // namespace cli
