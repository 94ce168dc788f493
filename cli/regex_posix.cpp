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

}  // namespace

struct Regex::State {
    regex_t regex{};
    bool compiled = false;
    mutable std::string line;  // the line NUL-terminated for regexec
    ~State() {
        if (compiled) regfree(&regex);
    }
};

Regex::Regex() : state_(std::make_unique<State>()) {}
Regex::~Regex() = default;

bool Regex::compile(const std::string& pattern, bool ignore_case, std::string& error) {
    Utf8Scope utf8;
    const int flags = REG_EXTENDED | REG_NEWLINE | (ignore_case ? REG_ICASE : 0);
    const int rc = regcomp(&state_->regex, pattern.c_str(), flags);
    if (rc != 0) {
        char text[256];
        regerror(rc, &state_->regex, text, sizeof text);
        error = std::string("invalid pattern (") + text + ")";
        return false;
    }
    state_->compiled = true;
    return true;
}

bool Regex::search(std::string_view line, std::vector<Span>* spans) const {
    Utf8Scope utf8;
    std::string& s = state_->line;
    s.assign(line);
    regmatch_t m[1];
    if (regexec(&state_->regex, s.c_str(), 1, m, 0) != 0) return false;
    if (spans == nullptr) return true;
    size_t at = 0;
    for (;;) {
        const size_t begin = at + static_cast<size_t>(m[0].rm_so), end = at + static_cast<size_t>(m[0].rm_eo);
        if (end > begin) spans->push_back({begin, end});
        at = end > begin ? end : end + 1;
        if (at >= s.size() || regexec(&state_->regex, s.c_str() + at, 1, m, REG_NOTBOL) != 0) break;
    }
    return true;
}

}  // namespace cli
