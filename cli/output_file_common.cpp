// What the outputs of both platforms share: the inputs no output may
// replace, and how a refusal is told.
#include <vector>

#include "cli/output_file.h"

namespace cli {

void Inputs::add_file(const std::string& path) { add(path, "the input " + path); }

void Inputs::add(const std::string& path, const std::string& description) {
    file_keys(path, [&](const FileKey& k) { places_.emplace(k, description); });
}

void Inputs::add_database(const std::string& path) {
    std::vector<std::string> names{path};
    // SQLite keeps its files beside the database a link leads to.
    const std::string real = database_behind(path);
    if (!real.empty() && real != path) names.push_back(real);
    for (const std::string& name : names) {
        add(name, "the database " + path);
        for (const char* suffix : {"-wal", "-journal", "-shm"}) {
            add(name + suffix, std::string("the ") + suffix + " file of the database " + path);
        }
    }
}

const std::string* Inputs::clash(const std::string& out) const {
    const std::string* found = nullptr;
    file_keys(out, [&](const FileKey& k) {
        auto it = places_.find(k);
        if (it != places_.end() && !found) found = &it->second;
    });
    return found;
}

bool is_standard_output(const std::string& target) { return target.empty() || target == "-"; }

bool OutputFile::refuse(Refusal why, std::string& error, std::string reason) {
    refusal_ = why;
    error = std::move(reason);
    return false;
}

}  // namespace cli
