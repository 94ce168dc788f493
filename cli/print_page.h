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

// The HTML page of the printout of the open database, whose file is db_path.
std::string printout_page(uint32_t database, const std::string& db_path, bool short_list);

}  // namespace cli
