// Many jobs in parallel worker processes. The print library keeps its state
// in globals, so the jobs of a process run one after the other: in parallel
// only in workers of their own.
#pragma once

#include <functional>
#include <string>
#include <vector>

namespace cli {

struct BatchTask {
    std::string label;                     // shown in the progress bar and in messages
    std::string output;                    // the file the task writes
    std::function<int(std::string&)> run;  // exit status and message, run in the worker
};

struct BatchResult {
    std::vector<int> status;  // per task, in task order
    int signal = 0;           // the signal that stopped the batch (SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGPIPE)
};

// Runs every task, at most jobs at a time (fewer while the system has no
// file descriptors or processes to spare). Messages of the workers are
// written to standard error as they finish, each behind its label; with
// progress, a bar on standard error shows how far the batch is. SIGINT,
// SIGTERM, SIGHUP, SIGQUIT or SIGPIPE stops the workers (which remove their
// unfinished files) and ends the batch with the signal in the result; a
// worker that has renamed its output is counted with it. A
// worker that dies of a signal fails its task; what it left beside its
// output is removed.
BatchResult run_batch(const std::vector<BatchTask>& tasks, int jobs, bool progress);

}  // namespace cli
