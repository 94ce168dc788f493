// Extended regular expressions over UTF-8 lines, by the system's own
// matcher where it has one (cli/regex_posix.cpp: glibc's, which knows UTF-8
// characters and their cases) and by the C++ library's elsewhere
// (cli/regex_win32.cpp).
#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace cli {

// Columns [begin, end) of a match in a line, in bytes.
using Span = std::pair<size_t, size_t>;

class Regex {
public:
    Regex();
    ~Regex();
    Regex(const Regex&) = delete;
    Regex& operator=(const Regex&) = delete;

    // False with the reason in error when pattern is not a valid expression.
    bool compile(const std::string& pattern, bool ignore_case, std::string& error);
    // Whether line matches; with spans, its non-empty matches left to right.
    bool search(std::string_view line, std::vector<Span>* spans) const;

private:
    struct State;
    std::unique_ptr<State> state_;
};

// Letters folded for a search that ignores case, where the letter and its
// small form are of the same length in UTF-8 (the Latin, Greek and Cyrillic
// letters of the report's character sets): every capital replaced by its
// small form, so that positions in the result are positions in text. ASCII
// is folded too when ascii is true.
std::string fold_case(std::string_view text, bool ascii);

}  // namespace cli
