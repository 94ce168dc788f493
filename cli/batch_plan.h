// Planning a batch of print or delta jobs with --out-dir: the report names
// in the directory, and the exit status and summary of the batch.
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

// The exit status of a batch: the worst of its jobs, or the shell's status
// for the signal that stopped it.
int batch_exit(const BatchResult& r);

// A batch that a signal stopped: says what was done, returns the signal's status.
int interrupted(const BatchResult& r, bool delta);

}  // namespace cli
