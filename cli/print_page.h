// The printout of one database as an HTML page, built from the library's
// print events: one part per run of sections of one name, with contents.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace cli {

// A printout's sections with their lines.
struct PrintSection {
    uint16_t id = 0;
    std::string title;  // ISO-8859-1
    std::string text;   // the section's lines, ISO-8859-1, line endings included
};

// A self-contained UTF-8 HTML page.
std::string render_print_html(const std::vector<PrintSection>& sections, const std::string& db_path,
                              bool short_list);

// Prints the database db as an HTML page into out (empty: standard output).
// Exit status as for the text report.
int run_print_html(const std::string& db, const std::string& out, bool short_list, std::string& message);

}  // namespace cli
