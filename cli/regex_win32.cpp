// Extended regular expressions by the C++ library's matcher, which takes
// bytes: letters beyond ASCII are folded for -i by fold_case, in the
// pattern and the line alike.
#include <regex>

#include "cli/regex.h"

namespace cli {

struct Regex::State {
    std::regex regex;
    bool fold = false;
};

Regex::Regex() : state_(std::make_unique<State>()) {}
Regex::~Regex() = default;

bool Regex::compile(const std::string& pattern, bool ignore_case, std::string& error) {
    auto flags = std::regex::extended | std::regex::optimize;
    if (ignore_case) flags |= std::regex::icase;
    state_->fold = ignore_case;
    try {
        // icase folds ASCII; folding it here would change escapes such as \W.
        state_->regex.assign(ignore_case ? fold_case(pattern, false) : pattern, flags);
    } catch (const std::regex_error& e) {
        error = std::string("invalid pattern (") + e.what() + ")";
        return false;
    }
    return true;
}

bool Regex::search(std::string_view line, std::vector<Span>* spans) const {
    const std::string text = state_->fold ? fold_case(line, false) : std::string(line);
    if (spans == nullptr) return std::regex_search(text, state_->regex);
    bool any = false;
    for (auto it = std::sregex_iterator(text.begin(), text.end(), state_->regex); it != std::sregex_iterator(); ++it) {
        any = true;
        if (it->length(0) > 0)
            spans->push_back(
                {static_cast<size_t>(it->position(0)), static_cast<size_t>(it->position(0) + it->length(0))});
    }
    return any;
}

}  // namespace cli
