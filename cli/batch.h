// Many jobs in parallel worker processes. The print library keeps its state
// in globals, so every job runs in a process of its own.
#pragma once

#include <functional>
#include <string>
#include <vector>

namespace cli {

struct BatchTask {
    std::string label;                     // shown in the progress bar and in messages
    std::function<int(std::string&)> run;  // exit status and message, run in the worker
};

struct BatchResult {
    std::vector<int> status;  // per task, in task order
};

// Runs every task, at most jobs at a time. Messages of the workers are
// written to standard error as they finish, each behind its label; with
// progress, a bar on standard error shows how far the batch is.
BatchResult run_batch(const std::vector<BatchTask>& tasks, int jobs, bool progress);

}  // namespace cli
