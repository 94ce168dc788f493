// The private folder of a batch's workers.
#include "cli/batch_scratch.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <system_error>

#include "cli/platform.h"

namespace cli {

namespace {

// The folder a parent made, for workers started again on its command line
// (only a worker takes it: the variable of the batch's worker is set too).
constexpr const char* kScratchVariable = "DBPRINT_BATCH_SCRATCH";
constexpr const char* kWorkerVariable = "DBPRINT_BATCH_WORKER";

}  // namespace

BatchScratch::~BatchScratch() {
    if (!owner_) return;
    std::error_code ec;
    std::filesystem::remove_all(path_of(dir_), ec);
}

bool BatchScratch::open(std::string& error) {
    const char* given = std::getenv(kScratchVariable);
    if (std::getenv(kWorkerVariable) != nullptr && given != nullptr && *given != '\0') {
        dir_ = given;
        return true;
    }
    if (!make_private_dir(dir_, error)) return false;
    owner_ = true;
    if (!set_environment(kScratchVariable, dir_)) {
        error = "cannot pass the folder of the results to the workers";
        return false;
    }
    return true;
}

std::string BatchScratch::file(size_t task) const { return utf8_of(path_of(dir_) / std::to_string(task)); }

bool save_file(const std::string& path, const std::string& bytes) {
    std::ofstream f(path_of(path), std::ios::binary | std::ios::trunc);
    f.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    f.close();
    return static_cast<bool>(f);
}

bool load_file(const std::string& path, std::string& bytes) {
    std::ifstream f(path_of(path), std::ios::binary);
    if (!f) return false;
    std::ostringstream s;
    s << f.rdbuf();
    bytes = s.str();
    return !f.bad();
}

}  // namespace cli
