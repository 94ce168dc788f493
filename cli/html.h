// Self-contained HTML pages of reports: one file, no scripts, no external
// resources, a contents list and a print style sheet. Report texts are
// bytes in the character set of their database and are written as UTF-8.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "langstr/languages.h"

namespace cli::html {

// Report bytes in the set as HTML text: escaped, UTF-8, CR dropped.
void append_text(std::string& out, std::string_view bytes, langstr::Charset set);
// UTF-8 text, escaped.
void append_utf8(std::string& out, std::string_view utf8);
// A file name as UTF-8: as it stands when it is valid UTF-8, else read as
// ISO-8859-1.
std::string file_name_utf8(const std::string& name);

struct ContentsEntry {
    std::string anchor;  // id of the section element
    std::string title;   // UTF-8
    std::string note;    // plain ASCII shown after the title, may be empty
};

// The page up to the body's first content: the document head with the
// style sheet, the heading (title, UTF-8) and a line under it (ASCII HTML,
// may be empty).
void begin_page(std::string& out, std::string_view title, const std::string& subtitle_html);
void contents(std::string& out, const std::vector<ContentsEntry>& entries, const std::string& empty_note);
void end_page(std::string& out);

}  // namespace cli::html
