// The HTML page of a printout, from the library's print events.
#include "cli/print_page.h"

#include "cli/html.h"
#include "langstr/charset.h"
#include "print/print.h"

namespace cli {

namespace {

// Receives the print events and stores them as sections, appending each line to the section begun
// last. Titles and lines keep the bytes of the database's character set; conversion is left to
// render_print_html, which gets the set from set().
class PrintCollector final : public PrintSink {
public:
    explicit PrintCollector(std::vector<PrintSection>& out) : out_(out) {}
    void charset(langstr::Charset set) override { set_ = set; }
    void section(uint16_t id, const char* title) override { out_.push_back({id, title, {}}); }
    langstr::Charset set() const { return set_; }
    void line(uint16_t, uint16_t, const uint8_t* bytes, size_t len) override {
        // A line that arrives before any section gets one with id 0 and no title, so that back()
        // has an element to refer to.
        if (out_.empty()) out_.emplace_back();
        out_.back().text.append(reinterpret_cast<const char*>(bytes), len);
    }

private:
    // Refers to the caller's vector, which must outlive the collector.
    std::vector<PrintSection>& out_;
    // Holds until a charset event replaces it.
    langstr::Charset set_ = langstr::Charset::iso8859_1;
};

}  // namespace

std::string render_print_html(const std::vector<PrintSection>& sections, const std::string& db_path, bool short_list,
                              langstr::Charset set) {
    // Consecutive sections of one name form one part of the page; a section
    // without a name goes with the part before it.
    struct Part {
        std::string title, text;
        // The id of the section that opened the part; ids of sections merged into it later do not
        // appear on the page.
        uint16_t first_id;
    };
    std::vector<Part> parts;
    for (const PrintSection& s : sections) {
        // Only neighbours are merged: titles A, "", A, B, A give the three parts A, B, A. An
        // untitled first section has no part to join, so it opens one named after its id, such as
        // "Section 7". Testing parts.empty() first keeps back() off an empty vector.
        if (parts.empty() || (!s.title.empty() && s.title != parts.back().title))
            parts.push_back(
                {s.title.empty() ? std::string("Section ").append(std::to_string(s.id)) : s.title, {}, s.id});
        parts.back().text += s.text;
    }
    std::string out;
    const std::string title = html::file_name_utf8(db_path) + (short_list ? " (short report)" : " (full report)");
    html::begin_page(out, title, std::to_string(parts.size()) + " parts.");
    std::vector<html::ContentsEntry> entries;
    // The anchors p1, p2 and so on must be numbered exactly as in the loop that writes the
    // sections, or the contents would link to the wrong part. Titles are converted to UTF-8 here,
    // while the headings below hand the raw bytes and the set to append_text.
    for (size_t i = 0; i < parts.size(); ++i)
        entries.push_back({std::string("p").append(std::to_string(i + 1)), langstr::to_utf8(set, parts[i].title), {}});
    html::contents(out, entries, "The report is empty.");
    out += "<main>\n";
    for (size_t i = 0; i < parts.size(); ++i) {
        // Appended piece by piece: GCC 12 at -O3 warns falsely on "literal" +
        // std::string (GCC bug 105329).
        out.append("<section id=\"p").append(std::to_string(i + 1)).append("\">\n<h2>");
        html::append_text(out, parts[i].title, set);
        out.append(" <small>section ")
            .append(std::to_string(parts[i].first_id))
            .append("</small></h2>\n<pre class=\"report\">");
        html::append_text(out, parts[i].text, set);
        out += "</pre>\n</section>\n";
    }
    out += "</main>\n";
    html::end_page(out);
    return out;
}

std::string printout_page(uint32_t database, const std::string& db_path, bool short_list) {
    std::vector<PrintSection> sections;
    PrintCollector sink(sections);
    print_events(short_list ? 1 : 0, database, sink);
    // The set is read after print_events has returned, since an event during the run may have
    // changed it from the default.
    return render_print_html(sections, db_path, short_list, sink.set());
}

}  // namespace cli
