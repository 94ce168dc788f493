// The summary, coloured, HTML and JSON forms of a delta, all from the
// library's event stream of the comparison.
#include "cli/delta_views.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <algorithm>
#include <map>
#include <nlohmann/json.hpp>
#include <string_view>

#include "cdbio/lib/databases.h"
#include "cdbio/tools/utf8.h"
#include "langstr/charset.h"
#include "cli/html.h"
#include "print/delta.h"
#include "print/delta_text.h"
#include "langstr/utf8.h"

namespace cli {

namespace {

// Turns the comparison of two databases into a model in memory and renders that model as text, a
// summary, HTML or JSON. ModelSink receives the comparison's events and copies them into sections
// of items, counting rows as they come; the renderers then read the model without changing it, so
// one comparison can serve several forms. Lines stay in the bytes of their own database's
// character set until a renderer decodes them, because the field columns count those bytes. Plain
// and coloured text go back through DeltaText, with TextView painting and decoding its output.
std::string as_string(const DeltaLine& l) { return std::string(reinterpret_cast<const char*>(l.bytes), l.len); }

// Compares with ASCII characters only, so the result does not depend on the locale, and a byte
// above 0x7F, which may be part of a letter, never counts as white space.
bool is_white(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; }

std::string trim_end(std::string s) {
    while (!s.empty() && is_white(s.back())) s.pop_back();
    return s;
}

// The physical lines of some report bytes, each without trailing white
// space; empty lines are left out.
std::vector<std::string> physical_lines(const std::string& bytes) {
    std::vector<std::string> out;
    size_t pos = 0;
    // The test is <= so that a last line without a line ending is handled like the others; after a
    // final '\n' it gives one more, empty piece, which is dropped. For example, "a\n\nb " gives
    // "a" and "b".
    while (pos <= bytes.size()) {
        size_t e = bytes.find('\n', pos);
        if (e == std::string::npos) e = bytes.size();
        std::string l = trim_end(bytes.substr(pos, e - pos));
        if (!l.empty()) out.push_back(l);
        pos = e + 1;
    }
    return out;
}

// Builds the model from the events. Lines, titles and fields are copied, so the model does not
// depend on the buffers that the events point to. The sink only appends sections and never clears
// the model it is given.
class ModelSink final : public DeltaSink {
public:
    explicit ModelSink(DeltaModel& m) : m_(m) {}
    void charsets(langstr::Charset first, langstr::Charset second) override {
        m_.old_set = first;
        m_.new_set = second;
    }
    void title(const uint8_t* text, size_t len) override { m_.title.assign(reinterpret_cast<const char*>(text), len); }
    void section(uint16_t id, const char* title, DeltaSide from) override {
        DeltaSection s;
        s.id = id;
        s.title = title;
        // Reads the sets stored by charsets(), so that event has to come before the first section.
        s.set = from == DeltaSide::first ? m_.old_set : m_.new_set;
        m_.sections.push_back(std::move(s));
    }
    // Only noted here: push() writes the gap before the next context or row. Several gaps in a row
    // therefore become one, and a gap with nothing after it leaves no item.
    void gap() override { pending_gap_ = true; }
    void context(const DeltaLine* lines, size_t count, DeltaKind next) override {
        DeltaItem item;
        item.type = DeltaItem::Type::context;
        for (size_t i = 0; i < count; ++i) item.context.push_back(as_string(lines[i]));
        item.kind = next;
        push(std::move(item));
    }
    void row(const DeltaRow& r) override {
        DeltaItem item;
        item.kind = r.kind;
        item.index = r.row;
        item.first_line = r.first_line;
        item.old_line = as_string(r.old_line);
        item.new_line = as_string(r.new_line);
        item.fields.assign(r.fields, r.fields + r.field_count);
        // Each row raises exactly one counter of its section, so the three counts add up to the
        // number of row items. Context and gap items are not counted, which is why a section can
        // have items and still have counts of 0.
        DeltaSection& s = current();
        (r.kind == DeltaKind::removed ? s.removed : r.kind == DeltaKind::added ? s.added : s.changed)++;
        push(std::move(item));
    }
    void end(bool differs) override { m_.differs = differs; }

private:
    DeltaSection& current() {
        // A context or row that comes before any section event still needs a place: it goes into a
        // default section with id 0 and no title, which section_label shows as "Section 0".
        if (m_.sections.empty()) m_.sections.emplace_back();
        return m_.sections.back();
    }
    // A gap comes before the section of its first row; it goes with that row.
    void push(DeltaItem item) {
        DeltaSection& s = current();
        if (pending_gap_) {
            DeltaItem gap;
            gap.type = DeltaItem::Type::gap;
            s.items.push_back(std::move(gap));
            pending_gap_ = false;
        }
        s.items.push_back(std::move(item));
    }

    DeltaModel& m_;
    bool pending_gap_ = false;
};

// ANSI colours of the terminal form.
constexpr const char* kSgrTitle = "1";
constexpr const char* kSgrContext = "36";
constexpr const char* kSgrRemoved = "31";
constexpr const char* kSgrAdded = "32";
constexpr const char* kSgrField = "1;33;7";
constexpr const char* kSgrReset = "\x1b[0m";

// For example, "31" gives ESC [31m, which stays in force until kSgrReset.
std::string sgr(const char* codes) { return std::string("\x1b[") + codes + "m"; }

// bytes with every run between line endings wrapped in the colour; fields
// (columns of bytes) in their own colour. No code spans a line ending.
void paint(std::string& out, const std::string& bytes, const char* base, const FieldRange* fields, size_t count) {
    const char* open = nullptr;  // the colour in force
    // Switches colour only where it changes, so that a run of bytes gets one code and not one per
    // byte. Comparing pointers instead of text is enough: within one call, want is base, kSgrField
    // or null, and each of these keeps the same address.
    auto set = [&](const char* want) {
        if (want == open) return;
        if (open != nullptr) out += kSgrReset;
        if (want != nullptr) out += sgr(want);
        open = want;
    };
    for (size_t i = 0; i < bytes.size(); ++i) {
        const char c = bytes[i];
        // The colour is closed before the line ending and opened again by the next ordinary byte.
        // With a null base and a field of columns 2 to 4, "abcd\n" becomes "ab", the field code,
        // "cd", the reset, and then the line ending.
        if (c == '\r' || c == '\n') {
            set(nullptr);
            out += c;
            continue;
        }
        bool in_field = false;
        // Ranges include begin and exclude end. They count from the start of bytes, so the caller
        // has to pass the whole part and not a slice of it.
        for (size_t f = 0; f < count; ++f) in_field |= i >= fields[f].begin && i < fields[f].end;
        set(in_field ? kSgrField : base);
        out += c;
    }
    set(nullptr);
}

// The colour of a part of the text report (changed lines: only their fields).
const char* sgr_of(DeltaPart part) {
    switch (part) {
        case DeltaPart::title: return kSgrTitle;
        case DeltaPart::context: return kSgrContext;
        case DeltaPart::removed: return kSgrRemoved;
        case DeltaPart::added: return kSgrAdded;
        // A null base leaves the bytes outside the fields in the terminal's own colour, so that
        // only the differing columns stand out.
        case DeltaPart::changed: break;
    }
    return nullptr;
}

// The text report into a string, each part as it is or painted, and as it
// is or decoded by the set of the database it comes from (after painting:
// the colour codes are ASCII, and no field starts or ends within a
// character).
class TextView final : public DeltaTextOut {
public:
    TextView(const DeltaModel& m, bool color, bool utf8, std::string& out)
        : m_(m), color_(color), utf8_(utf8), out_(out) {}
    // Bytes of an open part wait in piece_, because painting needs the columns from the start of
    // the part and decoding needs the part's set. Bytes outside a part go straight to the output,
    // neither painted nor decoded.
    void bytes(const uint8_t* p, size_t n) override {
        (in_part_ ? piece_ : out_).append(reinterpret_cast<const char*>(p), n);
    }
    void begin(DeltaPart part, DeltaSide side, const FieldRange* fields, size_t count) override {
        in_part_ = true;
        piece_.clear();
        part_ = part;
        set_ = side == DeltaSide::first ? m_.old_set : m_.new_set;
        // Only the pointer is kept, so the field array has to stay valid until end(), where
        // paint() reads it.
        fields_ = fields;
        field_count_ = count;
    }
    void end() override {
        in_part_ = false;
        const std::string* shown = &piece_;
        std::string painted;
        if (color_) {
            paint(painted, piece_, sgr_of(part_), fields_, field_count_);
            shown = &painted;
        }
        out_ += utf8_ ? langstr::to_utf8(set_, *shown) : *shown;
    }
    // The fields are used for painting alone, so without colour they are not asked for.
    bool wants_fields() const override { return color_; }

private:
    const DeltaModel& m_;
    const bool color_, utf8_;
    std::string& out_;
    bool in_part_ = false;
    std::string piece_;  // the bytes of the open part
    DeltaPart part_ = DeltaPart::title;
    langstr::Charset set_ = langstr::Charset::iso8859_1;
    const FieldRange* fields_ = nullptr;
    size_t field_count_ = 0;
};

const uint8_t* bytes_of(const std::string& s) { return reinterpret_cast<const uint8_t*>(s.data()); }
// A view without a copy: the string has to outlive the line and must not change while the line is
// in use.
DeltaLine line_of(const std::string& s) { return {bytes_of(s), s.size()}; }

// These words are part of the output: render_json writes them as the kind of a row, and
// render_html uses them as the row's CSS class and tooltip. Changing one changes both formats.
const char* kind_name(DeltaKind k) {
    switch (k) {
        case DeltaKind::removed: return "removed";
        case DeltaKind::added: return "added";
        case DeltaKind::changed: break;
    }
    return "changed";
}

// The name of a section, in its set or (utf8) decoded.
std::string section_label(const DeltaSection& s, bool utf8) {
    if (s.title.empty()) return "Section " + std::to_string(s.id);
    return utf8 ? langstr::to_utf8(s.set, s.title) : s.title;
}

// "1 removed, 2 changed": the counts that are not 0.
std::string counts_note(size_t removed, size_t added, size_t changed) {
    std::string out;
    // The first element spells out std::pair, and the bare braces after it take their type from
    // it.
    for (auto [n, what] : {std::pair{removed, " removed"}, {added, " added"}, {changed, " changed"}}) {
        if (n == 0) continue;
        if (!out.empty()) out += ", ";
        out += std::to_string(n) + what;
    }
    return out.empty() ? "no rows" : out;
}

// A line for a cell: trailing white space and CRs dropped; fields marked.
void cell_text(std::string& out, const std::string& line, langstr::Charset set, const std::vector<FieldRange>& fields,
               const char* tag) {
    // The line is trimmed before it is marked, so a field that reaches into the trailing white
    // space is cut at the last visible byte. For example, "ab12  " with the field 2 to 6 and the
    // tag "del" gives ab<del>12</del>.
    const std::string t = trim_end(line);
    size_t i = 0;
    std::string piece;
    bool in = false;
    auto flush = [&] {
        html::append_text(out, piece, set);
        piece.clear();
    };
    for (; i < t.size(); ++i) {
        bool want = false;
        for (const FieldRange& f : fields) want |= i >= f.begin && i < f.end;
        if (want != in) {
            // The collected text belongs before the tag, so it is written first. Each stretch goes
            // to append_text whole, and the tags are added outside it, so that they are kept as
            // markup.
            flush();
            out += want ? std::string("<") + tag + ">" : std::string("</") + tag + ">";
            in = want;
        }
        piece += t[i];
    }
    flush();
    // A field that lasts to the end of the line meets no byte outside it to close the tag in the
    // loop, so it is closed here.
    if (in) out += std::string("</") + tag + ">";
}

struct Totals {
    size_t removed = 0, added = 0, changed = 0;
};

Totals totals_of(const DeltaModel& m) {
    Totals t;
    for (const DeltaSection& s : m.sections) {
        t.removed += s.removed;
        t.added += s.added;
        t.changed += s.changed;
    }
    return t;
}


}  // namespace

bool collect_delta(int32_t mode, uint32_t first, uint32_t second, const std::string& first_path,
                   const std::string& second_path, DeltaModel& model) {
    // The model should come in fresh: the sink adds to the sections already there, and old ones
    // would be rendered and counted again.
    ModelSink sink(model);
    return delta_events(mode, first, second, first_path.c_str(), second_path.c_str(), sink);
}

// The model's items again through the text's rules.
std::string render_text(const DeltaModel& m, bool color, bool utf8) {
    std::string out;
    TextView view(m, color, utf8, out);
    DeltaText text(view);
    text.title(bytes_of(m.title), m.title.size());
    std::vector<DeltaLine> lines;
    // The boundaries between sections are not passed on as such: DeltaText learns the section only
    // from the id in each row, and gets gaps, contexts and rows in the order in which the model
    // recorded them.
    for (const DeltaSection& s : m.sections) {
        for (const DeltaItem& it : s.items) {
            switch (it.type) {
                case DeltaItem::Type::gap: text.gap(); break;
                case DeltaItem::Type::context:
                    // The vector is reused between contexts; its lines point into the strings of
                    // the model, which stay unchanged throughout the loop.
                    lines.clear();
                    for (const std::string& l : it.context) lines.push_back(line_of(l));
                    text.context(lines.data(), lines.size(), it.kind);
                    break;
                case DeltaItem::Type::row: {
                    DeltaRow r{it.kind, s.id, it.index, line_of(it.old_line), line_of(it.new_line)};
                    r.fields = it.fields.data();
                    r.field_count = it.fields.size();
                    r.first_line = it.first_line;
                    text.row(r);
                    break;
                }
            }
        }
    }
    return out;
}

std::string render_summary(const DeltaModel& m, bool utf8) {
    struct Count {
        std::string label;
        size_t removed = 0, added = 0, changed = 0;
    };
    std::vector<Count> rows;
    // Maps a section id to its index in rows. The model may hold the same id more than once, and
    // those entries are merged into one line, which keeps the label and the place of the first.
    // For example, 1 removed and later 2 added under one id give a single line with 1, 2 and 0.
    std::map<uint16_t, size_t> at;
    for (const DeltaSection& s : m.sections) {
        // Entries with headings only are skipped, so the total line counts just the sections that
        // have differing rows.
        if (s.removed + s.added + s.changed == 0) continue;
        // rows.size() is the index that the new line will get, so the push_back has to follow at
        // once when the id is new. For a known id, emplace changes nothing and returns the
        // existing entry.
        auto [it, fresh] = at.emplace(s.id, rows.size());
        if (fresh) rows.push_back({section_label(s, utf8)});
        Count& c = rows[it->second];
        c.removed += s.removed;
        c.added += s.added;
        c.changed += s.changed;
    }
    const Totals t = totals_of(m);
    std::string out;
    char buf[64];
    auto line = [&](size_t r, size_t a, size_t c, const std::string& label) {
        // The widths match the header line: three right-aligned columns of 7, then two spaces
        // before the section name. Change both together.
        std::snprintf(buf, sizeof buf, "%7zu %7zu %7zu  ", r, a, c);
        out += buf + label + "\n";
    };
    out += "removed   added changed  section\n";
    for (const Count& c : rows) line(c.removed, c.added, c.changed, c.label);
    line(t.removed, t.added, t.changed,
         "total: " + std::to_string(rows.size()) + (rows.size() == 1 ? " section differs" : " sections differ"));
    return out;
}

std::string render_json(const DeltaModel& m, const std::string& old_path, const std::string& new_path) {
    using nlohmann::ordered_json;
    auto utf8 = [](const std::string& s, langstr::Charset set) { return langstr::to_utf8(set, s); };
    ordered_json sections = ordered_json::array();
    for (const DeltaSection& s : m.sections) {
        // The test is on items and not on counts, so a section that holds only headings is still
        // written. Unlike in render_summary, entries with the same id stay separate, each with its
        // own rows.
        if (s.items.empty()) continue;
        ordered_json context = ordered_json::array(), rows = ordered_json::array();
        for (const DeltaItem& it : s.items) {
            if (it.type == DeltaItem::Type::context) {
                for (const std::string& block : it.context)
                    for (const std::string& l : physical_lines(block)) context.push_back(utf8(l, m.new_set));
            }
            // Gaps have no counterpart in the JSON and are dropped here, along with the contexts
            // already handled above.
            if (it.type != DeltaItem::Type::row) continue;
            ordered_json r;
            r["index"] = it.index;
            r["kind"] = kind_name(it.kind);
            // A default ordered_json is null, so an added row has "old": null and a removed row
            // "new": null. Both keys are there in every row, and an empty string means a line that
            // was blank, not one that is missing.
            r["old"] =
                it.kind == DeltaKind::added ? ordered_json() : ordered_json(utf8(trim_end(it.old_line), m.old_set));
            r["new"] =
                it.kind == DeltaKind::removed ? ordered_json() : ordered_json(utf8(trim_end(it.new_line), m.new_set));
            if (it.kind == DeltaKind::changed) {
                ordered_json fields = ordered_json::array();
                // Each range becomes an array of two numbers, [begin, end], with end excluded.
                // They count bytes in the database's own set and not in the decoded text: in the
                // Latin-1 line "é12", the field [1, 3] is "12", although é takes two bytes in
                // UTF-8.
                for (const FieldRange& f : it.fields) fields.push_back({f.begin, f.end});
                r["fields"] = fields;
            }
            rows.push_back(r);
        }
        ordered_json j;
        j["id"] = s.id;
        j["title"] = utf8(s.title, s.set);
        j["removed"] = s.removed;
        j["added"] = s.added;
        j["changed"] = s.changed;
        j["context"] = context;
        j["rows"] = rows;
        sections.push_back(j);
    }
    const Totals t = totals_of(m);
    ordered_json doc;
    doc["format"] = "dbprint-delta";
    doc["version"] = 1;
    // A path that is not UTF-8 is shown read as Latin-1, which names another
    // file: its bytes in hex beside it give it back exactly.
    auto hex = [](const std::string& bytes) {
        constexpr char kDigits[] = "0123456789abcdef";
        std::string out;
        for (char c : bytes) {
            // The cast matters where char is signed: byte 0xE9 would otherwise be negative and
            // index outside the digits. With it, the byte gives "e9".
            out += kDigits[static_cast<unsigned char>(c) >> 4];
            out += kDigits[static_cast<unsigned char>(c) & 0xF];
        }
        return out;
    };
    doc["old"] = html::file_name_utf8(old_path);
    if (!langstr::valid_utf8(old_path)) doc["old_hex"] = hex(old_path);
    doc["new"] = html::file_name_utf8(new_path);
    if (!langstr::valid_utf8(new_path)) doc["new_hex"] = hex(new_path);
    doc["title"] = utf8(m.title, m.new_set);
    doc["differs"] = m.differs;
    // The JSON library reads a list of pairs that each start with a string as an object, so this
    // is one object with three keys.
    doc["totals"] = {{"removed", t.removed}, {"added", t.added}, {"changed", t.changed}};
    doc["sections"] = sections;
    // The arguments ask for an indent of two spaces and for characters beyond ASCII to be left as
    // they are. The replace handler puts U+FFFD in place of invalid UTF-8, where the default
    // handler would throw.
    return cdbio::escape_c1(doc.dump(2, ' ', false, nlohmann::json::error_handler_t::replace)) + "\n";
}

std::string render_html(const DeltaModel& m, const std::string& old_path, const std::string& new_path) {
    std::string out;
    const Totals t = totals_of(m);
    std::vector<html::ContentsEntry> entries;
    // Numbers the sections for the anchors, since an id may occur more than once on the page. Both
    // loops have to count in the same way, before skipping empty sections, or the contents would
    // link to the wrong place: with the second of three sections empty, both give s1 and s3.
    size_t n = 0;
    for (const DeltaSection& s : m.sections) {
        ++n;
        if (s.items.empty()) continue;
        entries.push_back(
            {"s" + std::to_string(n), section_label(s, true), counts_note(s.removed, s.added, s.changed)});
    }
    const std::string subtitle = m.differs ? std::to_string(entries.size()) +
                                                 (entries.size() == 1 ? " section differs: " : " sections differ: ") +
                                                 counts_note(t.removed, t.added, t.changed) + " rows."
                                           : "The databases are alike.";
    // The page title is decoded by the second database's set, to which the model's title belongs.
    html::begin_page(out, langstr::to_utf8(m.new_set, m.title), subtitle);
    html::contents(out, entries, "No section differs.");
    out += "<main>\n";
    n = 0;
    for (const DeltaSection& s : m.sections) {
        ++n;
        if (s.items.empty()) continue;
        out += "<section id=\"s" + std::to_string(n) + "\">\n<h2>";
        html::append_utf8(out, section_label(s, true));
        out += " <small>section " + std::to_string(s.id) + " &middot; " + counts_note(s.removed, s.added, s.changed) +
               "</small></h2>\n<table class=\"delta\">\n<thead><tr><th class=\"sign\"></th><th>";
        html::append_utf8(out, html::file_name_utf8(old_path));
        out += "</th><th>";
        html::append_utf8(out, html::file_name_utf8(new_path));
        out += "</th></tr></thead>\n<tbody>\n";
        for (const DeltaItem& it : s.items) {
            switch (it.type) {
                case DeltaItem::Type::gap: out += "<tr class=\"gap\"><td colspan=\"3\"></td></tr>\n"; break;
                case DeltaItem::Type::context: {
                    out += "<tr class=\"context\"><td class=\"sign\"></td><td colspan=\"2\">";
                    // Covers all blocks of the item, so that exactly one line break stands between
                    // two heading lines, even where one block ends and the next begins.
                    bool first = true;
                    for (const std::string& block : it.context)
                        for (const std::string& l : physical_lines(block)) {
                            if (!first) out += "\n";
                            html::append_text(out, l, m.new_set);
                            first = false;
                        }
                    out += "</td></tr>\n";
                    break;
                }
                case DeltaItem::Type::row: {
                    const char* cls = kind_name(it.kind);
                    const char* sign = it.kind == DeltaKind::removed ? "&minus;"
                                       : it.kind == DeltaKind::added ? "+"
                                                                     : "~";
                    out += std::string("<tr class=\"") + cls + "\"><td class=\"sign\" title=\"" + cls + "\">" + sign +
                           "</td><td class=\"old\">";
                    // A row present on one side only leaves the other cell empty, but the cell
                    // itself is still written to keep the table's columns. Each side is decoded by
                    // its own set and marked with its own tag.
                    if (it.kind != DeltaKind::added) cell_text(out, it.old_line, m.old_set, it.fields, "del");
                    out += "</td><td class=\"new\">";
                    if (it.kind != DeltaKind::removed) cell_text(out, it.new_line, m.new_set, it.fields, "ins");
                    out += "</td></tr>\n";
                    break;
                }
            }
        }
        out += "</tbody>\n</table>\n</section>\n";
    }
    out += "</main>\n";
    html::end_page(out);
    return out;
}

void delta_facts(const DeltaModel& m, ReportFacts& facts) {
    const Totals t = totals_of(m);
    facts.removed = t.removed;
    facts.added = t.added;
    facts.changed = t.changed;
    // Emptied first, so that facts used before do not keep old names; members other than the
    // counts and the names are left as they are.
    facts.sections.clear();
    for (const DeltaSection& s : m.sections) {
        if (s.removed + s.added + s.changed == 0) continue;
        const std::string name = section_label(s, true);
        // Compares names and not ids, so two sections with the same label are listed once. The
        // linear search keeps the order of the report, which a sorted set would lose.
        if (std::find(facts.sections.begin(), facts.sections.end(), name) == facts.sections.end())
            facts.sections.push_back(name);
    }
}

bool color_wanted(const std::string& option, bool to_terminal) {
    // An explicit choice is settled before the environment is looked at, so "always" colours even
    // a pipe or a "dumb" terminal. Any other value, the empty one included, is treated as "auto".
    if (option == "always") return true;
    if (option == "never") return false;
    // A terminal that says it cannot do colour ("dumb") gets none.
    const char* no_color = std::getenv("NO_COLOR");
    const char* term = std::getenv("TERM");
    // On a terminal with TERM=xterm, an empty NO_COLOR still gives colour, while NO_COLOR=1, or
    // even NO_COLOR=0, turns it off: only whether it has text counts. An unset TERM does not
    // prevent colour.
    return to_terminal && (no_color == nullptr || *no_color == '\0') &&
           !(term != nullptr && std::strcmp(term, "dumb") == 0);
}

std::string render_delta(const DeltaModel& m, DeltaForm form, bool utf8, const std::string& old_path,
                         const std::string& new_path) {
    // The HTML and JSON renderers take no utf8 argument because their output is UTF-8 in any case;
    // the two paths are used by these forms alone. A new form needs a case here, or it falls
    // through to the empty string below.
    switch (form) {
        case DeltaForm::text: return render_text(m, false, utf8);
        case DeltaForm::colored: return render_text(m, true, utf8);
        case DeltaForm::summary: return render_summary(m, utf8);
        case DeltaForm::html: return render_html(m, old_path, new_path);
        case DeltaForm::json: return render_json(m, old_path, new_path);
    }
    return {};
}

}  // namespace cli
