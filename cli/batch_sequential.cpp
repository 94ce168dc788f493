// Batches where no worker processes are started: every task in this
// process, one after the other. Messages are written as tasks finish.
#include "cli/batch.h"
#include "cli/jobs.h"
#include "cli/shown.h"

namespace cli {

BatchResult run_batch(const std::vector<BatchTask>& tasks, int, bool) {
    BatchResult result;
    for (const BatchTask& task : tasks) {
        std::string message;
        result.status.push_back(task.run(message));
        if (!message.empty()) say(message);
    }
    return result;
}

}  // namespace cli
