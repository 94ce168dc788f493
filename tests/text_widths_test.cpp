// Every text of every language fits the place where the report prints it.
//
// The places are not transcribed: the full printout of the sample database
// is built row by row with a hook on the text primitives, which names every
// text as it is placed. The finished line then shows how much room the text
// has there: a column is cut to its width (and to the 20 characters that the
// width-bound primitives take), a label shares its 40 columns with its
// outline reference, and a value text appended whole must end before the
// next column of its row, one blank between. Texts that the sample does not
// happen to print take the room of the other values of the same item.
//
// DBPRINT_TEXT_WIDTHS=FILE writes the widths found, one line per text number
// of the base language: texte<TAB>NUMBER<TAB>WIDTH (0: printed unbounded).
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "cdbio/tools/builder.h"
#include "cdbio/lib/databases.h"
#include "cdbio/tools/json_form.h"
#include "engine/dispatch.h"
#include "engine/sections.h"
#include "items/catalogue.h"
#include "langstr/langstr.h"
#include "core/line.h"
#include "core/run_state.h"
#include "print/print.h"
#include "support/testdb.h"
#include "text/primitives.h"
#include "text/text_tables.h"

namespace {

constexpr size_t kWholeLimit = 48;   // characters that put_text takes
constexpr size_t kColumnLimit = 20;  // characters that the width-bound primitives take
constexpr size_t kRefLimit = 21;     // characters of an outline reference
constexpr uint16_t kRefOpen = 1353;
constexpr uint16_t kRefClose = 1354;
constexpr uint16_t kDialCode13 = 419;  // one character of a dial string

struct Language {
    const char* code;
    const LangstrTexts* texte;
    uint32_t size;
};

#define LANGUAGE_ENTRY(code) Language{#code, &texte_##code, texte_##code##_size},
const Language kLanguages[] = {LANGSTR_CODES(LANGUAGE_ENTRY)};
#undef LANGUAGE_ENTRY

const Language& language(const std::string& code) {
    for (const Language& l : kLanguages)
        if (code == l.code) return l;
    throw std::runtime_error("no language " + code);
}

// A text as the primitives see it: up to its first 0 or 0xFF byte.
std::string text_of(const Language& lang, uint16_t n) {
    if (n >= lang.size) return {};
    std::string t = (*lang.texte)[n];
    return t.substr(0, t.find('\xFF'));
}

// One placement met in the printout.
struct Use {
    TextPlacement how;
    uint16_t n;
    uint16_t x;      // reference context of a label
    uint8_t room;    // columns for the text (label: for text, blank and reference)
    uint8_t labels;  // label: characters of its reference between the marks
    uint16_t section;
};

struct Pending {
    TextPlacement how;
    uint16_t n;
    uint8_t w;
    uint16_t x;
    uint8_t start;
};

std::vector<Pending>* pending = nullptr;

void record(TextPlacement how, uint16_t n, uint8_t w, uint16_t x) {
    if (pending != nullptr) pending->push_back({how, n, w, x, engine().line_len});
}

// The end of the physical line that holds position p (its CR or LF).
size_t line_end(size_t p) {
    while (p < engine().line_len && engine().line[p] != '\r' && engine().line[p] != '\n') ++p;
    return p;
}

// The first character that is not a blank in [from, end), or end.
size_t next_mark(size_t from, size_t end) {
    while (from < end && engine().line[from] == ' ') ++from;
    return from;
}

// The length of the outline reference of n (after x) in the texts in force.
size_t ref_length(uint16_t n, uint16_t x) {
    uint8_t buf[32];
    return find_outline_ref(n, x, buf, static_cast<uint8_t>(kRefLimit - 1));
}

// Turns the placements of the finished line into uses.
void resolve_line(std::vector<Use>& uses) {
    for (const Pending& p : *pending) {
        const size_t end = line_end(p.start);
        Use u{p.how, p.n, p.x, 0, 0, current_section()};
        switch (p.how) {
            case TextPlacement::whole: break;
            case TextPlacement::value: {
                const size_t k = std::strlen(texte_text(p.n));
                const size_t next = next_mark(std::min(p.start + k, end), end);
                if (next < end) u.room = static_cast<uint8_t>(next - p.start - 1);
                break;
            }
            case TextPlacement::column:
            case TextPlacement::label: {
                // Something after the column needs a blank before it.
                const bool followed = next_mark(std::min<size_t>(p.start + p.w, end), end) < end;
                u.room = static_cast<uint8_t>(p.w - (followed && p.w > 0 ? 1 : 0));
                if (p.how == TextPlacement::label) {
                    const size_t marks = std::strlen(texte_text(kRefOpen)) + std::strlen(texte_text(kRefClose));
                    const size_t r = ref_length(p.n, p.x);
                    u.labels = static_cast<uint8_t>(r > marks ? r - marks : 0);
                }
                break;
            }
        }
        if (p.how == TextPlacement::column && p.w == 0) continue;
        uses.push_back(u);
    }
    pending->clear();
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

// The full printout of the sample, row by row, with the texte tables of
// every slot replaced by those of lang; calls line() after every row.
template <typename F>
void walk_sample(const Language& lang, F line) {
    static const std::string path = import_sample();
    uint32_t handle = 0;
    std::string error;
    ASSERT_TRUE(cdbio::db_open(path, handle, error)) << error;
    set_db_ptr(handle);
    prepare_run(0);
    for (size_t s = 0; s < kFilledSlots; ++s) {
        text_tables[kind_texte][s] = lang.texte;
        text_table_sizes[kind_texte][s] = lang.size;
    }
    std::vector<Pending> placed;
    pending = &placed;
    test_hooks().text_placement = record;
    start_report();
    line();
    do {
        build_row();
        line();
    } while (advance_cursor());
    test_hooks().text_placement = nullptr;
    pending = nullptr;
    init_text_tables();
    cdbio::db_close(handle);
}

// Every placement of the base language's printout.
const std::vector<Use>& base_uses() {
    static const std::vector<Use> uses = [] {
        std::vector<Use> v;
        walk_sample(language("usa"), [&v] { resolve_line(v); });
        return v;
    }();
    return uses;
}

// The width of a use for a text: how many characters of it fit.
size_t width_of(const Use& u, size_t open, size_t close, size_t labels) {
    switch (u.how) {
        case TextPlacement::whole: return kWholeLimit;
        case TextPlacement::value: return u.room == 0 ? kWholeLimit : u.room;
        case TextPlacement::column: return std::min<size_t>(u.room, kColumnLimit);
        case TextPlacement::label: {
            const size_t ref = std::min(open + labels + close, kRefLimit);
            return std::min<size_t>(kColumnLimit, u.room > ref + 1 ? u.room - ref - 1 : 0);
        }
    }
    return 0;
}

// Value texts that the item printer places, grouped by the column they share:
// a text the sample does not print takes the narrowest room of its group.
std::vector<std::vector<uint16_t>> value_groups() {
    std::vector<std::vector<uint16_t>> groups;
    auto add = [&groups](std::initializer_list<catalogue::ValueText> texts, uint16_t other = 0) {
        std::vector<uint16_t> g;
        for (const auto& t : texts) g.push_back(t.text);
        if (other != 0) g.push_back(other);
        groups.push_back(g);
    };
    for (const auto& row : catalogue::kValueTexts) add(row.texts, row.other_text);
    for (const auto& row : catalogue::kWidthTexts) add(row.texts);
    add(catalogue::kItem516Texts);
    add(catalogue::kItem24Texts);
    add(catalogue::kItem512Texts);
    add(catalogue::kItem660Texts);
    add(catalogue::kItem120b6Texts);
    add(catalogue::kItem121b255Texts);
    add(catalogue::kItem169b1Texts);
    add(catalogue::kItem169b2Texts);
    return groups;
}

struct Limits {
    std::map<uint16_t, size_t> width;           // narrowest place of each text met
    std::map<uint16_t, std::vector<Use>> uses;  // every place, for the messages
};

// The base language's widths, with a narrowest place for the unmet value texts.
const Limits& limits() {
    static const Limits l = [] {
        Limits r;
        const Language& usa = language("usa");
        const size_t open = text_of(usa, kRefOpen).size(), close = text_of(usa, kRefClose).size();
        for (const Use& u : base_uses()) {
            const size_t w = width_of(u, open, close, u.how == TextPlacement::label ? u.labels : 0);
            auto [it, fresh] = r.width.try_emplace(u.n, w);
            if (!fresh) it->second = std::min(it->second, w);
            r.uses[u.n].push_back(u);
        }
        for (const auto& g : value_groups()) {
            size_t narrowest = kWholeLimit;
            bool met = false;
            for (uint16_t n : g)
                if (auto it = r.width.find(n); it != r.width.end()) {
                    narrowest = std::min(narrowest, it->second);
                    met = true;
                }
            if (!met) continue;
            for (uint16_t n : g)
                if (!r.uses.count(n)) {
                    auto [it, fresh] = r.width.try_emplace(n, narrowest);
                    if (!fresh) it->second = std::min(it->second, narrowest);
                }
        }
        return r;
    }();
    return l;
}

std::string where(uint16_t n) {
    const auto& uses = limits().uses;
    auto it = uses.find(n);
    if (it == uses.end()) return "a value column of the same item";
    std::set<uint16_t> sections;
    for (const Use& u : it->second) sections.insert(u.section);
    std::string s = "section";
    for (uint16_t id : sections) s += " " + std::to_string(id);
    return s;
}

TEST(TextWidths, TheSamplePrintsTheTextsInEveryKindOfPlace) {
    std::set<TextPlacement> kinds;
    for (const Use& u : base_uses()) kinds.insert(u.how);
    EXPECT_EQ(kinds.size(), 4u);
    // Every value group has a text in the printout, so every value text has a width.
    for (const auto& g : value_groups()) {
        bool met = false;
        for (uint16_t n : g) met = met || limits().uses.count(n);
        EXPECT_TRUE(met) << "the sample prints none of the value texts " << ::testing::PrintToString(g);
    }
}

// The room found for texts whose places are plain to see in the code.
TEST(TextWidths, PlacesOfKnownTexts) {
    const auto& w = limits().width;
    struct Case {
        uint16_t n;
        size_t width;
    };
    const Case cases[] = {
        {566, 4},    // "No." in a title column of 5, another title after it
        {443, 16},   // "Name" in 17
        {1345, 20},  // alone in a column of 40: cut at 20
        {727, 20},   // label with a short reference
        {1343, 20},  // label with the five-level reference
        {440, 48},   // a title line of its own
    };
    for (const Case& c : cases) {
        ASSERT_TRUE(w.count(c.n)) << "texte " << c.n << " not met";
        EXPECT_EQ(w.at(c.n), c.width) << "texte " << c.n << " at " << where(c.n);
    }
}

TEST(TextWidths, EveryTextFitsItsPlaceInEveryLanguage) {
    const Limits& l = limits();
    for (const Language& lang : kLanguages) {
        const size_t open = text_of(lang, kRefOpen).size(), close = text_of(lang, kRefClose).size();
        for (const auto& [n, width] : l.width) {
            const std::string t = text_of(lang, n);
            EXPECT_LE(t.size(), width) << lang.code << ": texte " << n << " \"" << t << "\" has room for " << width
                                       << " at " << where(n);
            // A label's room depends on the language's reference marks.
            auto it = l.uses.find(n);
            if (it == l.uses.end()) continue;
            for (const Use& u : it->second) {
                if (u.how != TextPlacement::label) continue;
                EXPECT_LE(t.size(), width_of(u, open, close, u.labels))
                    << lang.code << ": label " << n << " \"" << t << "\" and its reference in section " << u.section;
            }
        }
        // Texts the sample does not print (board names it has no board for) are
        // placed whole.
        const Language& usa = language("usa");
        for (uint32_t n = 0; n < usa.size; ++n) {
            if (l.width.count(static_cast<uint16_t>(n))) continue;
            EXPECT_LE(text_of(lang, static_cast<uint16_t>(n)).size(), kWholeLimit) << lang.code << ": texte " << n;
        }
        EXPECT_EQ(text_of(lang, kDialCode13).size(), 1u) << lang.code << ": the dial character of code 13";
        // The marks and the labels of the deepest entry (five levels of two
        // digits) within the reference's 21 characters; digits in the marks
        // would read as labels.
        EXPECT_GE(open, 1u) << lang.code;
        EXPECT_GE(close, 1u) << lang.code;
        EXPECT_LE(open + 10 + close, kRefLimit) << lang.code;
        for (char c : text_of(lang, kRefOpen) + text_of(lang, kRefClose))
            EXPECT_FALSE(c >= '0' && c <= '9') << lang.code << ": reference marks";
    }
}

// What a text's place cannot show: a text appended whole may still push its
// line past what a row holds.
TEST(TextWidths, EveryLineOfTheSampleFitsARowInEveryLanguage) {
    for (const Language& lang : kLanguages) {
        size_t longest = 0;
        uint16_t at = 0;
        walk_sample(lang, [&] {
            pending->clear();
            size_t start = 0;
            for (size_t i = 0; i < engine().line_len; ++i) {
                if (engine().line[i] != '\r' && engine().line[i] != '\n') continue;
                if (i - start > longest) {
                    longest = i - start;
                    at = current_section();
                }
                start = i + 1;
            }
        });
        EXPECT_LE(longest, kRowLineMax) << lang.code << ": a line of section " << at;
    }
}

TEST(TextWidths, WriteTheWidths) {
    const char* out = std::getenv("DBPRINT_TEXT_WIDTHS");
    if (out == nullptr || *out == '\0') GTEST_SKIP() << "DBPRINT_TEXT_WIDTHS not set";
    const Language& usa = language("usa");
    std::ofstream f(out, std::ios::binary);
    f << "# KIND\tNUMBER\tWIDTH: the characters of a text that fit where the report prints it\n"
         "# (0: printed unbounded, at most 48 characters, the line at most 135).\n"
         "# texte 1353 and 1354 enclose every outline reference (together at most 11);\n"
         "# texte 419 is one letter of a dial string.\n";
    for (const char* kind : {"co_titel_neu", "co_titel_delta", "co_lost"}) f << kind << "\t0\t0\n";
    for (uint32_t n = 0; n < usa.size; ++n) {
        if (text_of(usa, static_cast<uint16_t>(n)).empty()) continue;
        size_t w = 0;
        if (auto it = limits().width.find(static_cast<uint16_t>(n)); it != limits().width.end())
            w = it->second >= kWholeLimit ? 0 : it->second;
        if (n == kDialCode13 || n == kRefOpen || n == kRefClose) w = 1;
        f << "texte\t" << n << "\t" << w << "\n";
    }
    ASSERT_TRUE(f.good()) << out;
}

}  // namespace
