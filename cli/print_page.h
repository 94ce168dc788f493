// The printout of one database as an HTML page, built from the library's
// print events: one part per run of sections of one name, with contents.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "langstr/languages.h"

namespace cli {

// A printout's sections with their lines.
struct PrintSection {
    uint16_t id = 0;
    std::string title;  // in the database's character set
    std::string text;   // the section's lines, as title, line endings included
};

// A self-contained UTF-8 HTML page of a printout in the character set set.
std::string render_print_html(const std::vector<PrintSection>& sections, const std::string& db_path, bool short_list,
                              langstr::Charset set);

// Prints the database db as an HTML page into out (empty: standard output).
// Exit status as for the text report.
int run_print_html(const std::string& db, const std::string& out, bool short_list, std::string& message);

}  // namespace cli
