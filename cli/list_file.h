// List files of a batch (--list): one entry per line.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace cli {

// The largest list read: far more than the names of any batch.
inline constexpr size_t kMaxListInput = size_t{64} << 20;

struct ListLine {
    size_t number = 0;  // 1-based
    std::string text;
};

// Reads the lines of the list at path: a UTF-8 byte-order mark at its
// start and a CR before each line end are dropped; blank lines and lines
// starting with '#' skipped. A NUL byte, which no file name holds, is
// refused with its line. what names the entries in messages ("pairs").
bool read_list(const std::string& path, const char* what, std::vector<ListLine>& lines, std::string& error);

}  // namespace cli
