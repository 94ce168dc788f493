// The skeleton of the HTML pages: head, style sheets, contents list.
#include "cli/html.h"

#include "cdbio/tools/utf8.h"
#include "langstr/charset.h"
#include "langstr/utf8.h"

namespace cli::html {

namespace {

// Screen and print. Fixed columns come from monospace text with its blanks
// kept; removed and added rows carry a sign as well as a colour, so that a
// page printed in black and white still tells them apart.
constexpr const char* kStyle = R"(
:root { color-scheme: light; }
body { font-family: system-ui, sans-serif; margin: 1.5rem; color: #1b1b1b; background: #fff; }
h1 { font-size: 1.25rem; margin: 0 0 .25rem; }
h2 { font-size: 1.05rem; margin: 1.5rem 0 .4rem; border-bottom: 1px solid #ccc; }
h2 small { color: #666; font-weight: normal; }
.subtitle { margin: 0 0 1rem; color: #444; }
nav ol { columns: 2 22rem; margin: .25rem 0 1rem; padding-left: 2rem; }
nav li { break-inside: avoid; }
.counts { color: #555; font-size: .9em; white-space: nowrap; }
pre, .delta td { font-family: "DejaVu Sans Mono", "Liberation Mono", Consolas, monospace; font-size: 13px; }
pre { margin: 0; white-space: pre; }
.report { overflow-x: auto; }
table.delta { border-collapse: collapse; width: 100%; table-layout: fixed; }
.delta th { text-align: left; font-weight: 600; background: #f0f0f0; padding: .2rem .4rem; overflow: hidden; text-overflow: ellipsis; white-space: nowrap; }
.delta th.sign, .delta td.sign { width: 1.6rem; text-align: center; }
.delta td { vertical-align: top; padding: 0 .4rem; white-space: pre; overflow-x: auto; }
.delta tr.context td { background: #eef2f7; color: #34495e; }
.delta tr.removed td.old { background: #fde8e8; }
.delta tr.added td.new { background: #e6f5e6; }
.delta tr.changed td { background: #fbf8e6; }
.delta tr.gap td { height: .5rem; }
.delta td.sign { font-weight: bold; }
tr.removed td.sign { color: #b00020; }
tr.added td.sign { color: #1b7a1b; }
tr.changed td.sign { color: #8a6d00; }
del { background: #f7b9b9; color: #7a0012; text-decoration: line-through; }
ins { background: #a8e0a8; color: #0b4d0b; text-decoration: none; font-weight: bold; }
@media print {
  body { margin: 0; font-size: 10pt; }
  nav { break-after: page; }
  section { break-inside: auto; }
  h2 { break-after: avoid; }
  tr { break-inside: avoid; }
  pre, .delta td { font-size: 8pt; }
  .delta td, .report { overflow: visible; }
  a { color: inherit; text-decoration: none; }
  del { text-decoration: line-through; }
  ins { text-decoration: underline; }
}
)";

}  // namespace

namespace {

// Appends UTF-8 text with the characters that HTML reserves escaped, and CR
// left out in a report's text. Control characters other than tab and line
// feed (a file name may hold any), which are parse errors in HTML, become
// U+FFFD.
void append_escaped(std::string& out, std::string_view text, bool report) {
    constexpr const char* kReplacement = "\xEF\xBF\xBD";
    for (size_t i = 0; i < text.size(); ++i) {
        const char ch = text[i];
        const auto c = static_cast<unsigned char>(ch);
        // C1 controls: C2 80..C2 9F.
        const bool c1 = c == 0xC2 && i + 1 < text.size() && static_cast<unsigned char>(text[i + 1]) < 0xA0;
        if (c1 || (c < 0x20 && c != '\t' && c != '\n' && c != '\r') || c == 0x7F) {
            out += kReplacement;
            if (c1) ++i;
            continue;
        }
        switch (c) {
            case '&': out += "&amp;"; break;
            case '<': out += "&lt;"; break;
            case '>': out += "&gt;"; break;
            case '"': out += "&quot;"; break;
            case '\r':
                if (!report) out += kReplacement;
                break;
            default: out += ch;
        }
    }
}

}  // namespace

void append_text(std::string& out, std::string_view bytes, langstr::Charset set) {
    append_escaped(out, langstr::to_utf8(set, bytes), true);
}

void append_utf8(std::string& out, std::string_view utf8) { append_escaped(out, utf8, false); }

std::string file_name_utf8(const std::string& name) {
    return langstr::valid_utf8(name) ? name : cdbio::latin1_to_utf8(name);
}

void begin_page(std::string& out, std::string_view title, const std::string& subtitle_html) {
    out +=
        "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n"
        "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n<title>";
    append_utf8(out, title);
    out += "</title>\n<style>";
    out += kStyle;
    out += "</style>\n</head>\n<body>\n<header>\n<h1>";
    append_utf8(out, title);
    out += "</h1>\n";
    if (!subtitle_html.empty()) out += "<p class=\"subtitle\">" + subtitle_html + "</p>\n";
    out += "</header>\n";
}

void contents(std::string& out, const std::vector<ContentsEntry>& entries, const std::string& empty_note) {
    out += "<nav aria-label=\"Contents\">\n<h2>Contents</h2>\n";
    if (entries.empty()) {
        out += "<p>" + empty_note + "</p>\n</nav>\n";
        return;
    }
    out += "<ol>\n";
    for (const ContentsEntry& e : entries) {
        out += "<li><a href=\"#" + e.anchor + "\">";
        append_utf8(out, e.title);
        out += "</a>";
        if (!e.note.empty()) out += " <span class=\"counts\">" + e.note + "</span>";
        out += "</li>\n";
    }
    out += "</ol>\n</nav>\n";
}

void end_page(std::string& out) { out += "</body>\n</html>\n"; }

}  // namespace cli::html
