// The labelling of the whole report in one file for review,
// tests/expected/sections.tsv: one line per entry of the full section list,
// in report order, with the name that the delta summary and the HTML
// contents give the section, the heading texts with their English words
// and widths, and the items that its rows print, each with the column it
// starts in and the kind of value it shows.
//
// The headings come from the heading table. The items are those the full
// printout of the sample asks the item printer for, row by row (a hook on
// print_item and put_call_number), so that every row printer speaks for
// itself; the kinds come from the item catalogue.
//
// To regenerate the file on purpose: scripts/update-expected.sh (it runs
// this test with DBPRINT_UPDATE_EXPECTED=1, which writes it).
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "cdbio/tools/builder.h"
#include "cdbio/lib/databases.h"
#include "cdbio/tools/json_form.h"
#include "core/line.h"
#include "core/run_state.h"
#include "engine/dispatch.h"
#include "engine/headings.h"
#include "engine/sections.h"
#include "items/catalogue.h"
#include "langstr/langstr.h"
#include "print/delta_events.h"
#include "print/print.h"
#include "support/testdb.h"
#include "text/text_tables.h"

namespace {

constexpr uint16_t kCallNumberItem = 56;  // the call number of an entry (put_call_number)
constexpr uint16_t kNone = 0xFFFF;

bool updating() {
    const char* v = std::getenv("DBPRINT_UPDATE_EXPECTED");
    return v != nullptr && *v != '\0' && std::string(v) != "0";
}

const std::string kExpected = std::string(DBPRINT_TEST_SOURCE_DIR) + "/tests/expected/sections.tsv";

// The kind of value that an item prints (with its indexes where the format
// depends on them).
const char* value_kind(uint16_t item, uint16_t a, uint16_t b) {
    using catalogue::Format;
    if (item == kCallNumberItem) return "call number";
    switch (catalogue::entry_of(item).format) {
        case Format::unlisted: return "nothing";
        case Format::value_text:
        case Format::width_text:
        case Format::item24:
        case Format::item512:
        case Format::item660: return "value words";
        case Format::dial_string:
        case Format::dial_string4:
        case Format::dial_prefix:
        case Format::dial_key: return "dial string";
        case Format::name:
        case Format::name_digits: return "text";
        case Format::number_key: return "number, text";
        case Format::call_number:
        case Format::call_number_r: return "call number";
        case Format::small_number:
        case Format::date:
        case Format::time:
        case Format::section_value:
        case Format::fields57:
        case Format::item669: return "number";
        case Format::item120: return b == 4 ? "number" : b == 6 ? "value words" : "call number";
        case Format::item121: return b == 255 ? "value words" : "call number";
        case Format::item169: return b == 0 ? "number" : "value words";
        case Format::item212: return a == 0 ? "number" : "text";
    }
    return "?";
}

// One item that a section prints: where its first value starts and the
// second indexes it is read with.
struct Column {
    uint16_t item;
    std::string kind;
    size_t start;
    uint16_t b_low = kNone, b_high = kNone;
};

struct Sections {
    std::map<uint16_t, std::vector<Column>> columns;
};

Sections* recording = nullptr;
// The previous report of the row, to leave out what an item's format
// prints through another item (a call number, a text by row) at its place.
size_t last_start = 0;
uint16_t last_item = kNone;

bool prints_through_another(uint16_t item) {
    using catalogue::Format;
    switch (catalogue::entry_of(item).format) {
        case Format::call_number:
        case Format::call_number_r:
        case Format::item24:
        case Format::item120:
        case Format::item121: return true;
        default: return false;
    }
}

void record(uint16_t item, uint16_t a, uint16_t b) {
    if (recording == nullptr) return;
    // The column within the physical line (a heading may end a line first).
    size_t start = engine().line_len;
    for (size_t i = engine().line_len; i > 0; --i)
        if (engine().line[i - 1] == '\n') {
            start = engine().line_len - i;
            break;
        }
    const bool nested = last_item != kNone && start == last_start && prints_through_another(last_item);
    last_start = start;
    last_item = nested ? kNone : item;
    if (nested) return;
    std::vector<Column>& cols = recording->columns[current_section()];
    const std::string kind = value_kind(item, a, b);
    for (Column& c : cols)
        if (c.item == item && c.kind == kind) {
            if (b != kNone && (c.b_low == kNone || b < c.b_low)) c.b_low = b;
            if (b != kNone && (c.b_high == kNone || b > c.b_high)) c.b_high = b;
            return;
        }
    cols.push_back({item, kind, start, b, b});
}

std::string import_sample() {
    cdbio::DbBuilder b;
    std::string error;
    const std::string json = testsupport::read_file(std::string(DBPRINT_TEST_SOURCE_DIR) + "/sample/sample.json");
    EXPECT_TRUE(cdbio::from_json(json, b, error)) << error;
    const std::string path = testsupport::temp_path("sample.db");
    EXPECT_TRUE(b.write(path, &error)) << error;
    return path;
}

// The full printout of the sample in English, row by row; the name of every
// section as the overviews give it.
struct Walk {
    Sections sections;
    std::map<uint16_t, std::string> names;
};

const Walk& walk() {
    static const Walk w = [] {
        Walk r;
        const std::string path = import_sample();
        uint32_t handle = 0;
        std::string error;
        EXPECT_TRUE(cdbio::db_open(path, handle, error)) << error;
        set_db_ptr(handle);
        prepare_run(0);
        for (size_t s = 0; s < kFilledSlots; ++s) {
            text_tables[kind_texte][s] = &texte_usa;
            text_table_sizes[kind_texte][s] = texte_usa_size;
        }
        recording = &r.sections;
        test_hooks().item_print = record;
        start_report();
        do {
            last_item = kNone;
            build_row();
        } while (advance_cursor());
        // Every section of the list, printed or not (a section of no rows).
        for (uint16_t s : full_list) {
            char title[kSectionTitleSize];
            section_title(s, title, sizeof title);
            r.names[s] = title;
        }
        test_hooks().item_print = nullptr;
        recording = nullptr;
        init_text_tables();
        cdbio::db_close(handle);
        return r;
    }();
    return w;
}

std::string english(uint16_t n) { return n < texte_usa_size ? texte_usa[n] : ""; }

std::string headings_of(uint16_t s) {
    std::string out;
    for (const HeadingText& h : heading_texts()) {
        if (h.section != s) continue;
        if (!out.empty()) out += " | ";
        out += std::to_string(h.text) + " \"" + english(h.text) + "\"";
        switch (h.place) {
            case TextPlacement::whole: break;
            case TextPlacement::column: out += " /" + std::to_string(h.width); break;
            case TextPlacement::label: out += " +ref /" + std::to_string(h.width); break;
            case TextPlacement::value: break;  // a heading places no value text
        }
    }
    return out;
}

std::string columns_of(uint16_t s) {
    std::string out;
    auto it = walk().sections.columns.find(s);
    if (it == walk().sections.columns.end()) return out;
    for (const Column& c : it->second) {
        if (!out.empty()) out += " | ";
        out += "@" + std::to_string(c.start) + " " + std::to_string(c.item);
        if (c.b_low != kNone && c.b_low != c.b_high)
            out += " [" + std::to_string(c.b_low) + "-" + std::to_string(c.b_high) + "]";
        else if (c.b_low != kNone)
            out += " [" + std::to_string(c.b_low) + "]";
        out += " " + c.kind;
    }
    return out;
}

std::string table_text() {
    std::ostringstream f;
    f << "# The labelling of the full report, one line per section in report order:\n"
         "# SECTION<TAB>NAME<TAB>HEADINGS<TAB>ITEMS.\n"
         "# NAME: the section's name in the delta summary and the HTML contents.\n"
         "# HEADINGS: texte number, English words, /width of its column (+ref: a label\n"
         "# with its outline reference; no width: printed whole).\n"
         "# ITEMS: @column where the item's first value starts, item id, [second\n"
         "# indexes], and the kind of value: call number, dial string, value words,\n"
         "# number, text. Sections whose rows are empty in the sample list none.\n";
    for (size_t i = 0; i < kFullListSize; ++i) {
        const uint16_t s = full_list[i];
        auto name = walk().names.find(s);
        f << s << '\t' << (name == walk().names.end() ? "" : name->second) << '\t' << headings_of(s) << '\t'
          << columns_of(s) << '\n';
    }
    return f.str();
}

TEST(SectionsTable, MatchesTheExpectedFile) {
    const std::string actual = table_text();
    if (updating()) {
        testsupport::write_file(kExpected, actual);
        std::printf("wrote %s (%zu bytes)\n", kExpected.c_str(), actual.size());
        return;
    }
    const std::string expected = testsupport::read_file(kExpected);
    if (expected == actual) return;
    std::istringstream e(expected), a(actual);
    std::string le, la;
    for (size_t line = 1;; ++line) {
        const bool more_e = static_cast<bool>(std::getline(e, le)), more_a = static_cast<bool>(std::getline(a, la));
        if (!more_e && !more_a) break;
        if (le != la) {
            ADD_FAILURE() << "sections.tsv line " << line << " differs (scripts/update-expected.sh regenerates it)\n"
                          << "expected: " << le << "\nactual:   " << la;
            return;
        }
    }
}

TEST(SectionsTable, OneLinePerSectionOfTheFullList) {
    const std::string t = table_text();
    size_t lines = 0;
    std::istringstream in(t);
    for (std::string l; std::getline(in, l);)
        if (!l.empty() && l[0] != '#') ++lines;
    EXPECT_EQ(lines, kFullListSize);
}

// A label line's value is the item that the row dispatch prints after it.
TEST(SectionsTable, LabelLinesShowTheirItem) {
    const auto& cols = walk().sections.columns;
    const std::pair<uint16_t, uint16_t> cases[] = {
        {1, 196}, {80, 659}, {169, 107}, {170, 106}, {216, 232}, {220, 461}, {283, 28},
    };
    for (auto [s, item] : cases) {
        ASSERT_TRUE(cols.count(s)) << "section " << s;
        EXPECT_EQ(cols.at(s).front().item, item) << "section " << s;
    }
}

// The columns of a few tables whose layout is plain to see in the report.
TEST(SectionsTable, ColumnsOfKnownTables) {
    struct Case {
        uint16_t section;
        const char* columns;
    };
    const Case cases[] = {
        {45, "@0 56 call number | @7 233 value words | @27 10 value words"},
        {48, "@0 56 call number | @7 390 value words | @27 391 value words | @47 91 value words"},
        {166, "@5 309 text | @24 310 text | @43 311 text"},
        {350, "@6 349 text | @23 350 text | @64 351 value words"},
    };
    for (const Case& c : cases) EXPECT_EQ(columns_of(c.section), c.columns) << "section " << c.section;
}

// The name that both overviews give a section; a heading that only numbers
// rows takes the name of the heading before it, not of another table.
TEST(SectionsTable, SectionNames) {
    struct Case {
        uint16_t section;
        const char* name;
    };
    const Case cases[] = {
        {1, "Numbering plan"},
        {43, "Forward on busy / Language"},
        {44, "Forward on busy / Language"},
        {45, "Forward on busy / Language"},
        {81, "Personal number"},
        {82, "Personal number"},
        {83, "Personal number"},
        {84, "Personal number"},
        {92, "Call distribution"},
        {93, "Call distribution"},
        {94, "Call distribution"},
        {101, "Group no."},
        {103, "Group no."},
        {112, "Group status"},
    };
    for (const Case& c : cases) {
        auto it = walk().names.find(c.section);
        ASSERT_NE(it, walk().names.end()) << "section " << c.section;
        EXPECT_EQ(it->second, c.name) << "section " << c.section;
    }
}

// Apart sections do not share a name unless the same heading names them: a
// name stands for one run of consecutive sections, or for runs whose
// headings print the same texts.
TEST(SectionsTable, ApartSectionsHaveNamesOfTheirOwn) {
    std::map<std::string, std::vector<uint16_t>> runs;  // name: first section of each run
    std::string previous;
    for (size_t i = 0; i < kFullListSize; ++i) {
        const uint16_t s = full_list[i];
        const std::string& name = walk().names.at(s);
        if (name != previous && !name.empty()) runs[name].push_back(s);
        previous = name;
    }
    for (const auto& [name, firsts] : runs) {
        if (firsts.size() < 2) continue;
        std::set<std::vector<uint16_t>> texts;
        for (uint16_t s : firsts) {
            uint16_t out[16];
            const size_t n = section_name_texts(s, out, std::size(out));
            texts.insert(std::vector<uint16_t>(out, out + n));
        }
        EXPECT_EQ(texts.size(), 1u) << "\"" << name << "\" names sections apart from " << firsts.front() << " on";
    }
}

}  // namespace
