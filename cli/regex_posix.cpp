// Extended regular expressions by glibc's matcher, in a UTF-8 locale of
// this thread's own while it matches, so that '.' and brackets take whole
// characters and -i folds every letter.
#include <locale.h>
#include <regex.h>

#include "cli/regex.h"

namespace cli {

namespace {

// The thread's locale set to UTF-8 for the scope; "C" where the system has
// no UTF-8 locale (then bytes are characters).
class Utf8Scope {
public:
    Utf8Scope() {
        static const locale_t utf8 = newlocale(LC_CTYPE_MASK, "C.UTF-8", locale_t{});
        if (utf8 != locale_t{}) previous_ = uselocale(utf8);
    }
    ~Utf8Scope() {
        if (previous_ != locale_t{}) uselocale(previous_);
    }
    Utf8Scope(const Utf8Scope&) = delete;
    Utf8Scope& operator=(const Utf8Scope&) = delete;

private:
    locale_t previous_{};
};

// Matches of line by regex, the line NUL-terminated in s.
bool run(const regex_t& regex, std::string& s, std::string_view line, std::vector<Span>* spans) {
    s.assign(line);
    regmatch_t m[1];
    if (regexec(&regex, s.c_str(), 1, m, 0) != 0) return false;
    if (spans == nullptr) return true;
    size_t at = 0;
    for (;;) {
        const size_t begin = at + static_cast<size_t>(m[0].rm_so), end = at + static_cast<size_t>(m[0].rm_eo);
        if (end > begin) spans->push_back({begin, end});
        at = end > begin ? end : end + 1;
        if (at >= s.size() || regexec(&regex, s.c_str() + at, 1, m, REG_NOTBOL) != 0) break;
    }
    return true;
}

}  // namespace

// The expression twice: for UTF-8 lines, and compiled in the C locale for
// lines of ASCII alone, where a character is a byte in both and the byte
// matcher gives the same matches without decoding every line.
struct Regex::State {
    regex_t utf8{}, bytes{};
    bool utf8_compiled = false, bytes_compiled = false;
    mutable std::string line;  // the line NUL-terminated for regexec
    ~State() {
        if (utf8_compiled) regfree(&utf8);
        if (bytes_compiled) regfree(&bytes);
    }
};

Regex::Regex() : state_(std::make_unique<State>()) {}
Regex::~Regex() = default;

bool Regex::compile(const std::string& pattern, bool ignore_case, std::string& error) {
    const int flags = REG_EXTENDED | REG_NEWLINE | (ignore_case ? REG_ICASE : 0);
    {
        Utf8Scope utf8;
        const int rc = regcomp(&state_->utf8, pattern.c_str(), flags);
        if (rc != 0) {
            char text[256];
            regerror(rc, &state_->utf8, text, sizeof text);
            error = std::string("invalid pattern (") + text + ")";
            return false;
        }
        state_->utf8_compiled = true;
    }
    // The process keeps the C locale: the byte matcher's.
    state_->bytes_compiled = regcomp(&state_->bytes, pattern.c_str(), flags) == 0;
    return true;
}

bool Regex::search(std::string_view line, std::vector<Span>* spans) const {
    bool ascii = true;
    for (char c : line) ascii &= static_cast<unsigned char>(c) < 0x80;
    if (ascii && state_->bytes_compiled) return run(state_->bytes, state_->line, line, spans);
    Utf8Scope utf8;
    return run(state_->utf8, state_->line, line, spans);
}

}  // namespace cli
