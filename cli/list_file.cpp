// Reading the list files of batches.
#include "cli/list_file.h"

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>

#include "cli/platform.h"

namespace cli {

// Loads the whole list into memory within a fixed bound, then cuts it into entries that carry
// their line number for later messages. Each false return comes with error set to a text that
// starts with the path. Entries are appended to lines, which is not cleared first, so a refusal
// halfway leaves the earlier ones there.
bool read_list(const std::string& path, const char* what, std::vector<ListLine>& lines, std::string& error) {
    std::error_code ec;
    if (std::filesystem::is_directory(path_of(path), ec)) {
        error = path + ": is a directory, not a list of " + what;
        return false;
    }
    std::ifstream in(path_of(path), std::ios::binary);
    if (!in) {
        error = path + ": cannot open the list (" + std::strerror(errno) + ")";
        return false;
    }
    // Read in blocks up to the bound: a device such as /dev/zero never ends.
    std::string text;
    char block[65536];
    // The last read usually fails for being short, yet gcount still has its bytes: 70000 bytes
    // arrive as 65536, then 4464.
    while (in.read(block, sizeof block) || in.gcount() > 0) {
        const auto n = static_cast<size_t>(in.gcount());
        if (text.size() + n > kMaxListInput) {
            error = path + ": cannot read the list (larger than " + std::to_string(kMaxListInput >> 20) +
                    " MiB, more than a list of " + what + " holds)";
            return false;
        }
        text.append(block, n);
    }
    if (in.bad()) {
        error = path + ": cannot read the list (" + std::strerror(errno) + ")";
        return false;
    }
    size_t pos = text.compare(0, 3, "\xEF\xBB\xBF") == 0 ? 3 : 0;
    for (size_t number = 1; pos < text.size(); ++number) {
        size_t end = text.find('\n', pos);
        if (end == std::string::npos) end = text.size();
        std::string line = text.substr(pos, end - pos);
        // Without a final newline this passes the size, which ends the loop.
        pos = end + 1;
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (line.find('\0') != std::string::npos) {
            error = path + ":" + std::to_string(number) + ": a NUL byte, which no file name holds (not a list of " +
                    what + "?)";
            return false;
        }
        // Skipped lines still count: an entry after one comment line has number 2.
        if (line.empty() || line[0] == '#') continue;
        lines.push_back({number, std::move(line)});
    }
    return true;
}

}  // namespace cli
