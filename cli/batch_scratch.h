// A private folder in which the workers of a batch leave what the parent
// reads after them (the matches of a search, the facts of an index), one
// file per task. A worker started anew (Windows) finds the folder its
// parent made through the environment.
#pragma once

#include <cstddef>
#include <string>

namespace cli {

class BatchScratch {
public:
    BatchScratch() = default;
    BatchScratch(const BatchScratch&) = delete;
    BatchScratch& operator=(const BatchScratch&) = delete;
    // The folder and what is in it are removed by the process that made it.
    ~BatchScratch();

    // Makes the folder, or in a worker takes its parent's. False with the
    // reason in error.
    bool open(std::string& error);
    // The file of task number task.
    std::string file(size_t task) const;

private:
    std::string dir_;
    bool owner_ = false;
};

// Writes bytes to path whole; false when it could not.
bool save_file(const std::string& path, const std::string& bytes);
// The bytes of path; false when it cannot be read.
bool load_file(const std::string& path, std::string& bytes);

}  // namespace cli
