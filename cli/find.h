// dbprint find: the lines of a printout that match a pattern, each with
// the section and the heading lines that give it its context (the rule of
// the delta report's context). Matching is on the printout as a reader
// sees it, decoded from its database's character set into UTF-8.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "cli/regex.h"

namespace cli {

struct FindOptions {
    std::string pattern;       // UTF-8
    bool fixed = false;        // -F: a fixed string, not an extended regular expression
    bool ignore_case = false;  // -i
    bool count = false;        // -c: only the number of matching lines per database
    bool json = false;         // --format json
    bool short_list = false;   // search the short printout
    bool color = false;        // mark matches with escape sequences (text form)
};

class Matcher {
public:
    // False with the reason in error when the pattern is not well-formed
    // UTF-8 or not a valid expression.
    bool compile(const FindOptions& options, std::string& error);
    // Whether line (UTF-8) matches; with spans, every non-empty match of it
    // left to right.
    bool matches(std::string_view line, std::vector<Span>* spans = nullptr) const;

private:
    bool fixed_ = false;
    bool fold_ = false;
    std::string needle_;  // fixed: the pattern, folded with -i
    Regex regex_;
};

// What a search of one database found.
struct FindResult {
    int status = 0;      // 0 found, 1 not found, 2 the database could not be searched
    size_t count = 0;    // matching lines
    std::string error;   // status 2: why
    std::string output;  // the matches in the chosen form (JSON: one object of the databases array)
};

// Searches the printout of the database at db.
FindResult find_in_database(const std::string& db, const Matcher& matcher, const FindOptions& options);

}  // namespace cli
