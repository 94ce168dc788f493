// The item printer: every format of the catalogue over small fixture
// databases, the fallbacks of the value texts, and the catalogue's coverage.
#include "items/item_printer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "cdbio/tools/builder.h"
#include "engine/sections.h"
#include "items/catalogue.h"
#include "core/line.h"
#include "support/kept_run.h"
#include "support/testdb.h"
#include "text/text_tables.h"

using cdbio::DbBuilder;
using testsupport::line_text;
using testsupport::TestDb;

namespace {

constexpr uint16_t kNone = kNoIndex;
// open stores this number in the language record, item 10 at index 0. The expected texts come from
// texte_text as well, so the cases name text numbers instead of spelling out words.
constexpr uint16_t kLanguage = 3;

// The text that put_text appends for texte text n: cut at 0xFF, at most 48.
std::string T(uint16_t n) {
    // Without a 0xFF in the text, find returns npos and the minimum falls back to 48.
    std::string s = texte_text(n);
    return s.substr(0, std::min<size_t>(s.find('\xFF'), 48));
}

// Text n cut and padded to w columns (at most 20 characters of it).
std::string TW(uint16_t n, size_t w) {
    // The cut never leaves more than w characters, so w - s.size() below cannot wrap. For w = 23 a
    // long text is cut at 20 and followed by 3 blanks; for w = 14 it is cut at 14.
    std::string s = T(n).substr(0, std::min<size_t>(20, w));
    return s + std::string(w - s.size(), ' ');
}

std::string B(size_t n) { return std::string(n, ' '); }

std::string repeat(const std::string& s, int times) {
    std::string r;
    for (int i = 0; i < times; ++i) r += s;
    return r;
}

// Count rules of a case: a number, the read count, or the expected length.
constexpr int kR = -1;
// Both rules are negative, so they cannot be mistaken for a real return value, which is a uint8_t.
// kLen asks for the number of characters appended, kR for the count stored with the record,
// whatever was printed.
constexpr int kLen = -2;

// One call of print_item and what it must do. An empty words list stores no record. expect is a
// function, so its text is looked up in check, after open has selected the database with its
// language record. n holds an exact number or one of the two rules above.
struct Case {
    uint16_t item, a, b;
    std::vector<uint16_t> words;
    std::function<std::string()> expect;
    int n;
    uint8_t count = 9;  // read count R of the record
};

// Wraps a fixed string in the function type that Case::expect needs, for cases whose text does not
// come from the text tables.
std::function<std::string()> S(std::string s) {
    return [s] { return s; };
}

class ItemPrinter : public ::testing::Test {
protected:
    // Opens a database with the cases' records and the language record.
    void open(const std::vector<Case>& cases, DbBuilder b = {}) {
        // b is a copy, so the caller's builder stays as it was. Records that a test put into it,
        // such as those an item refers to, are kept beside the cases' own.
        b.words(10, 0, kNone, {kLanguage});
        for (const auto& c : cases)
            if (!c.words.empty()) b.words(c.item, c.a, c.b, c.words, c.count);
        db_ = std::make_unique<TestDb>(b);
        db_->select();
        // Follows select, so that the run is prepared for the database just opened.
        prepare_run(0);
    }

    void check(const std::vector<Case>& cases) {
        for (const auto& c : cases) {
            // print_item appends to the line, so text left by the previous case would otherwise
            // stand in front of this one.
            clear_line();
            const uint8_t n = print_item(c.item, c.a, c.b);
            const std::string expect = c.expect();
            // For a record with count 9 and the text AB, kR expects 9, kLen expects 2, and a plain
            // number stands for itself.
            const int want = c.n == kR ? c.count : c.n == kLen ? static_cast<int>(expect.size()) : c.n;
            EXPECT_EQ(line_text(), expect) << "item " << c.item << " (" << c.a << ", " << c.b << ")";
            EXPECT_EQ(n, want) << "item " << c.item << " (" << c.a << ", " << c.b << ")";
        }
    }

    // Places the cursor on a section of the full list at a row.
    static void at_section(uint16_t id, uint16_t row) {
        // Some items take their value from the cursor's section and row instead of from their
        // arguments, so this has to be called before print_item for them.
        cursor().entry = testsupport::run_entry(id);
        cursor().row = row;
    }

    std::unique_ptr<TestDb> db_;
};

TEST_F(ItemPrinter, AbsentItemAppendsNothing) {
    open({});
    // Item 10 does have a record, the language at index 0, but index 1 is read here and must count
    // as absent. The three blanks show that the line is neither cleared nor extended.
    for (uint16_t item : std::initializer_list<uint16_t>{25, 10, 5, 18, 83, 238, 120, 4, 49, 999}) {
        clear_line();
        put_blanks(3);
        EXPECT_EQ(print_item(item, 1, kNone), 0) << item;
        EXPECT_EQ(line_text(), "   ") << item;
    }
}

TEST_F(ItemPrinter, UnlistedIdsPrintNothingAndReturnR) {
    std::vector<Case> cases;
    // The count 17 differs from the stored word 0 and from the default 9, so the returned number
    // can only match by being the record's own count.
    for (uint16_t id : catalogue::kUnlisted) cases.push_back({id, 1, kNone, {0}, S(""), kR, 17});
    open(cases);
    check(cases);
}

// Group 1: a listed value, and each of the fallback rules.
TEST_F(ItemPrinter, ValueTextsAndTheirFallbacks) {
    // A value outside an item's list ends in one of three ways: a fallback text (25 with 7 prints
    // text 618), nothing with the count returned (92 with 2 returns 9), or nothing with 0 (128
    // with 3). The last rows return the count even though a text is printed, as 217 with 1 does.
    const std::vector<Case> cases = {
        {25, 1, kNone, {0}, [] { return T(619); }, kLen},
        {25, 2, kNone, {7}, [] { return T(618); }, kLen},  // fallback text
        {575, 1, kNone, {1}, [] { return T(618); }, kLen},
        {105, 1, kNone, {7}, [] { return T(661); }, kLen},
        {415, 1, kNone, {0}, [] { return T(662); }, kLen},
        {548, 1, kNone, {3}, [] { return T(1313); }, kLen},
        {225, 1, kNone, {1}, [] { return T(799); }, kLen},
        {225, 2, kNone, {2}, [] { return T(1663); }, kLen},
        {92, 1, kNone, {1}, [] { return T(621); }, kLen},
        {92, 2, kNone, {2}, S(""), kR},  // nothing, n = R
        {536, 1, kNone, {0}, [] { return T(620); }, kLen},
        {214, 1, kNone, {2}, [] { return T(754); }, kLen},
        {21, 1, kNone, {4}, [] { return T(748); }, kLen},
        {21, 2, kNone, {0}, S(""), kR},
        {80, 1, kNone, {48}, [] { return T(1121); }, kLen},
        {312, 1, kNone, {24}, [] { return T(1760); }, kLen},
        {452, 1, kNone, {0xFFFF}, [] { return T(1146); }, kLen},
        {664, 1, kNone, {2}, [] { return T(1345); }, kLen},
        {240, 1, kNone, {14}, [] { return T(603); }, kLen},
        {240, 2, kNone, {15}, S(""), kR},
        {128, 1, kNone, {2}, [] { return T(642); }, kLen},
        {128, 2, kNone, {3}, S(""), 0},  // nothing, n = 0
        {385, 1, kNone, {116}, [] { return T(1423); }, kLen},
        {477, 1, kNone, {43}, [] { return T(643); }, kLen},
        {477, 2, kNone, {0}, S(""), 0},
        {217, 1, kNone, {1}, [] { return T(762); }, kR},  // n = R also for a text
        {217, 2, kNone, {5}, S(""), kR},
        {245, 1, kNone, {0}, [] { return T(874); }, kR},
        {668, 1, kNone, {1}, [] { return T(662); }, kR},
        {668, 2, kNone, {7}, [] { return T(661); }, kR},
    };
    // The texts below are looked up after this call, when the database and its language are in
    // place.
    open(cases);
    // The fallback cases tell "text" from "nothing" only with nonempty texts.
    for (uint16_t t : std::initializer_list<uint16_t>{618, 661, 1313, 1663, 762, 662})
        EXPECT_FALSE(T(t).empty()) << "text " << t;
    check(cases);
}

// Group 2: texts in a column width.
TEST_F(ItemPrinter, WidthTexts) {
    // An unlisted value either fills the column with blanks (171 with 8 gives 20), or appends
    // nothing and returns the count (10 with 1) or 0 (351 with 8). The returned number is the
    // column width for some items and the count for others. Item 141 is 23 columns wide, but its
    // text is still cut at 20 characters.
    const std::vector<Case> cases = {
        {10, 1, kNone, {1}, S(""), kR},  // 1 is not listed
        {10, 2, kNone, {26}, [] { return TW(338, 20); }, kR},
        {10, 3, kNone, {0}, [] { return TW(608, 20); }, kR},
        {171, 1, kNone, {7}, [] { return TW(1517, 20); }, 20},
        {171, 2, kNone, {8}, S(B(20)), 20},
        {141, 1, kNone, {10}, [] { return TW(641, 23); }, 23},
        {141, 2, kNone, {7}, S(B(23)), 23},
        {451, 1, kNone, {3}, [] { return TW(1093, 20); }, 20},
        {451, 2, kNone, {0}, S(B(20)), 20},
        {351, 1, kNone, {7}, [] { return TW(1244, 14); }, 14},
        {351, 2, kNone, {8}, S(""), 0},
        {45, 1, kNone, {1}, [] { return TW(601, 20); }, kR},
        {134, 1, kNone, {2}, S(""), kR},
        {265, 1, kNone, {0xFFFF}, [] { return TW(620, 19); }, kR},
    };
    open(cases);
    check(cases);
}

// Dial strings and names share the length limits: reading stops at an end code, after R words, or
// at the 52 words of the record buffer, whichever comes first. With R = 255 and 60 words stored, a
// dial string therefore gives 104 digits and a name 52 characters. An end code in the first place
// gives an empty text.
TEST_F(ItemPrinter, DialStringsAndNames) {
    DbBuilder b;
    // Item 302 or 304 takes its first word as first index into item 96 and puts the digits found
    // there in front of its own. For 2, the record at 1 is passed over because it starts with
    // 0xFF, and the one at 2 gives 987, so {2, 0x12, 0x3F} prints 987123.
    b.words(96, 2, 1, {0x00FF})         // present, but its first byte is 0xFF
        .words(96, 2, 2, {0x98, 0x7F})  // the prefix record of w0 = 2
        .words(96, 3, 9, {0xF0});       // the last s, empty
    // Each word carries two digits in its low byte, the high half first, and F ends the string:
    // 0x12, 0x3F gives 123. A prints as 0, B as *, C as # and E as a blank. In names the low byte
    // is one character and 0xFF ends them. Item 350 also turns words below 10 into digits, so 1
    // prints as 1 there but as ? in item 145.
    const std::vector<Case> cases = {
        {5, 1, kNone, {0x12, 0x3F}, S("123"), 3},
        {44, 1, kNone, {0xF1}, S(""), 0},
        {1123, 1, kNone, {0xAB, 0xCE, 0xF0}, S("0*# "), 4},
        {6, 1, kNone, {0x12, 0x34, 0x56}, S("1234"), 4, 2},  // at most R words
        // R = 255 and no end code: the 52 words of the record buffer.
        {6, 2, kNone, std::vector<uint16_t>(60, 0x12), S(repeat("12", 52)), 104, 255},
        {96, 1, kNone, {0x12, 0x12, 0x12, 0x12, 0x12, 0x12}, S("12121212"), 8, 6},  // at most 4 words
        {302, 1, kNone, {0x01FF, 0x12}, S("-"), 1},
        {302, 2, kNone, {2, 0x12, 0x3F}, S("987123"), 6, 3},
        {304, 3, kNone, {3, 0x12, 0x3F}, S("123"), 3, 3},  // empty prefix record at s = 9
        {304, 4, kNone, {4, 0x12, 0x3F}, S(""), kR},       // no prefix record
        {55, 1, kNone, {'A', 'B', 0xFFFF, 'C'}, S("AB"), 2},
        {73, 1, kNone, {'A', 0x01FF, 'C'}, S("A"), 1},
        {355, 1, kNone, {'A', 'B', 'C'}, S("AB"), 2, 2},
        {349, 1, kNone, std::vector<uint16_t>(60, 'x'), S(std::string(52, 'x')), 52, 255},
        // Control characters of a record would break the report's lines: '?'.
        {350, 1, kNone, {1, 'A', 9, 10}, S("1A9?"), 4},
        {145, 1, kNone, {1, 'A'}, S("?A"), 2},
        {55, 2, kNone, {'A', '\r', '\n', 0x7F, 0x85, 0xA0, 0xE9}, S("A????\xA0\xE9"), 7},
        {212, 1, kNone, {'x', '\n', 'y'}, S("x?y"), 3},
    };
    open(cases, b);
    check(cases);
}

// The stored word is an index into item 56, whose digits are fitted into six columns. 0xFFFF
// stands for no entry and gives dashes for item 18 but blanks for 659; an index without an item 56
// record gives blanks.
TEST_F(ItemPrinter, CallNumbers) {
    DbBuilder b;
    // Entry 5 holds seven digits, 1234567, and prints cut as 123456. Entry 6 holds 123 and prints
    // with three blanks behind it.
    b.words(56, 5, kNone, {0x12, 0x34, 0x56, 0x7F}).words(56, 6, kNone, {0x12, 0x3F});
    const std::vector<Case> cases = {
        {18, 1, kNone, {0xFFFF}, S("------"), 6}, {18, 2, kNone, {5}, S("123456"), 6},
        {667, 1, kNone, {6}, S("123   "), 6},     {143, 1, kNone, {7}, S(B(6)), 6},  // entry without a call number
        {659, 1, kNone, {0xFFFF}, S(B(6)), kR},   {659, 2, kNone, {6}, S("123   "), kR},
    };
    open(cases, b);
    check(cases);
}

// Neighbouring items differ in small ways: some print the word plus one (344 with 4 gives 05),
// others the word itself (346 with 4 gives 04). For 0xFFFF the result is nothing, one dash or four
// dashes, depending on the item.
TEST_F(ItemPrinter, SmallNumbers) {
    DbBuilder b;
    // Records behind item 411: its word 8 finds the item 425 record, whose first word 3 is the
    // index of the item 424 record. Word 9 has no such record, so that case prints four dashes and
    // returns 0.
    b.words(425, 8, kNone, {3, 5, 1}).words(424, 3, kNone, {1});
    // Item 513 prints the word plus one in three columns but returns the number of digits: 6 gives
    // two blanks and 7 with 1 returned, 1233 gives 123 with 4 returned. Item 144 uses the low
    // byte, 0x34 = 52. Item 515 joins two words into 16 bits and shows the first three half bytes
    // up to an F: 0x123 and 0x45 make 0x12345, cut to 0x2345, hence 234.
    const std::vector<Case> cases = {
        {94, 1, kNone, {4}, S(" 5"), 2},
        {405, 1, kNone, {0xFFFF}, S(""), 0},
        {344, 1, kNone, {4}, S("05"), 2},
        {345, 1, kNone, {0xFFFF}, S("-"), 1},
        {346, 1, kNone, {4}, S("04"), 2},
        {418, 1, kNone, {0xFFFF}, S("-"), 1},
        {352, 1, kNone, {3, 12}, S("0312"), 4},
        {352, 2, kNone, {0xFFFF, 12}, S("-"), 1},
        {376, 1, kNone, {7}, S("07"), kR},
        {347, 1, kNone, {36}, S("6"), 1},
        {348, 1, kNone, {0xFFFF}, S("-"), 1},
        {353, 1, kNone, {1}, S("-"), 1},
        {353, 2, kNone, {36}, S("6"), 1},
        {353, 3, kNone, {0xFFFF}, S("-"), 1},
        {229, 1, kNone, {9}, S("0"), kR},
        {461, 1, kNone, {0xFFFF}, S("-"), kR},
        {395, 1, kNone, {1234}, S("1234"), kR},
        {396, 1, kNone, {5}, S("0005"), kR},
        {396, 2, kNone, {0xFFFF}, S("----"), kR},
        {411, 1, kNone, {8}, S("0312"), 4},
        {411, 2, kNone, {9}, S("----"), 0},
        {144, 1, kNone, {0x1234}, S("52"), 2},
        {305, 1, kNone, {0}, S("0"), 1},
        {306, 1, kNone, {255}, S("255"), 3},
        {513, 1, kNone, {6}, S("  7"), 1},
        {513, 2, kNone, {98}, S(" 99"), 2},
        {513, 3, kNone, {1233}, S("123"), 4},
        {513, 4, kNone, {0xFFFF}, S(""), 0},
        {515, 1, kNone, {0x12, 0x34}, S("123"), kR},
        {515, 2, kNone, {0x01, 0xF2}, S("01"), kR},
        {515, 3, kNone, {0xFF, 0x00}, S(""), kR},
        {515, 4, kNone, {0x123, 0x45}, S("234"), kR},  // taken modulo 65536
        {516, 1, kNone, {3, 1, 'X'}, [] { return "3" + B(17) + TW(1430, 18) + "X"; }, kR},
        {517, 1, kNone, {13, 255, 0x00FF}, [] { return "3" + B(17) + TW(1146, 18); }, kR},
        {517, 2, kNone, {0, 7, 'Y'}, S("0" + B(35) + "Y"), kR},
        {516, 2, kNone, {3, 1, '\n'}, [] { return "3" + B(17) + TW(1430, 18) + "?"; }, kR},
    };
    // Items 516 and 517 are laid out in columns of 18: the last digit of the first word, then a
    // text chosen by the second, then one character. For 517 with 0, 7 and Y the text is missing,
    // so 17 + 18 = 35 blanks separate 0 and Y. A third word of 0x00FF prints nothing, and a
    // control character becomes a question mark.
    open(cases, b);
    check(cases);
}

TEST_F(ItemPrinter, DateTimeAndFields) {
    DbBuilder b;
    // The word of item 4 or 78 is the first index into item 57, and the second index, 0 to 15, is
    // the field. Set 2 has three of its sixteen fields, one of them with the value 0, which must
    // print as 0 and not as missing.
    b.words(57, 2, 0, {4}).words(57, 2, 15, {12}).words(57, 2, 7, {0});
    // Sixteen fields of two columns and two blanks each: one value, six gaps, one value, seven
    // gaps, one value.
    const std::string fields = " 4  " + repeat("--  ", 6) + " 0  " + repeat("--  ", 7) + "12  ";
    // Item 15 leaves out its first word: 0, 7, 5, 0 prints 07:05:00 from the last three.
    const std::vector<Case> cases = {
        {11, 1, kNone, {5, 12, 99}, S("05.12.99"), kR},
        {15, 1, kNone, {0, 7, 5, 0}, S("07:05:00"), kR},
        {4, 1, kNone, {2}, S(fields), kR},
        {78, 1, kNone, {3}, S(repeat("--  ", 16)), kR},  // no item 57 at all
    };
    open(cases, b);
    check(cases);
}

// A name's characters print by the set of the database's language: in a
// single-byte set each byte alone, in GBK its pairs together.
TEST(ItemPrinterNames, PrintByTheSetOfTheLanguage) {
    struct NameCase {
        const char* what;
        uint16_t slot;
        std::vector<uint16_t> chars;  // one per word, in its low byte
        std::string expect;
    };
    // Slot 0 has a single-byte set and slot 21 has GBK. There 0xD6 0xD0 is one character and stays
    // whole, while 0xD6 before a blank or at the end of the name has no second byte and becomes a
    // question mark. The blank after it is kept, so A, 0xD6, blank, 0xD6 gives "A? ?".
    const NameCase cases[] = {
        {"Latin-1 letters", 0, {'M', 0xFC, 'l', 0xA0}, "M\xFCl\xA0"},
        {"Latin-1 controls", 0, {'a', '\r', 0x85, 0x7F, 'b'}, "a???b"},
        {"fill ends the name", 0, {'a', 'b', 0xFF, 'c'}, "ab"},
        {"GBK pair",
         21,
         {0xD6, 0xD0, 'A'},
         "\xD6\xD0"
         "A"},
        {"GBK lead without its trail", 21, {'A', 0xD6, ' ', 0xD6}, "A? ?"},
    };
    for (const NameCase& c : cases) {
        // The language belongs to the database, so each case needs one of its own.
        DbBuilder b;
        b.words(10, 0, kNone, {c.slot}).words(55, 1, kNone, c.chars);
        TestDb db(b);
        db.select();
        clear_line();
        // The return value counts bytes, not characters: the GBK pair followed by A gives 3.
        EXPECT_EQ(print_item(55, 1, kNone), c.expect.size()) << c.what;
        EXPECT_EQ(line_text(), c.expect) << c.what;
    }
    clear_line();
}

// In a run that keeps its databases as they are, each engine formats the
// fields of a set of item 57 once and shows them again on later rows; the
// line's end cuts them as it cuts fields formatted anew.
TEST(ItemPrinterFields, EachEngineOfARunKeepsItsOwnSets) {
    DbBuilder first, second;
    first.words(4, 1, kNone, {2}).words(4, 2, kNone, {3}).words(4, 3, kNone, {300});
    first.words(57, 2, 0, {4}).words(57, 2, 15, {123}).words(57, 3, 1, {0}).words(57, 300, 2, {7});
    // The same row and the same set number as in the first database, but the value 99 instead of
    // 4. Fields shared between the engines would show up as the other side's value.
    second.words(4, 1, kNone, {2}).words(57, 2, 0, {99});
    testsupport::KeptRun run(first, second);
    RunState& state = run.state;
    // Switches the engine before printing, because print_item takes no engine and works with the
    // one in use.
    auto shown = [&](EngineState& e, uint16_t row) {
        use_engine(e);
        clear_line();
        print_item(4, row, kNone);
        return line_text();
    };
    // The value 123 is wider than its two columns and makes the last field one character longer,
    // so a set does not have one fixed length.
    const std::string set2 = " 4  " + repeat("--  ", 14) + "123  ";
    const std::string set3 = "--   0  " + repeat("--  ", 14);
    const std::string set300 = "--  --   7  " + repeat("--  ", 13);  // a set beyond those kept
    // The first pass formats the sets, the second meets them again. Switching between the engines
    // and sets within a pass shows that none replaces another.
    for (int pass = 0; pass < 2; ++pass) {
        SCOPED_TRACE(pass);
        EXPECT_EQ(shown(state.engines[0], 1), set2);
        EXPECT_EQ(shown(state.engines[1], 1), "99  " + repeat("--  ", 15));
        EXPECT_EQ(shown(state.engines[0], 2), set3);
        EXPECT_EQ(shown(state.engines[0], 3), set300);
    }
    use_engine(state.engines[0]);
    clear_line();
    // Leaves room for seven characters, so the fields must end inside the second one, as " 4  --
    // ". Set 2 was already shown twice by this engine, so this covers the cut of kept fields.
    put_blanks(static_cast<uint8_t>(kLineContentMax - 7));
    print_item(4, 1, kNone);
    EXPECT_EQ(line_text().substr(kLineContentMax - 7), set2.substr(0, 7));
}

TEST_F(ItemPrinter, KeyedItems83And238) {
    DbBuilder b;
    // Builds a record that starts with its own key: the key and 0xFFFD, both low byte first, then
    // two zero bytes, then the data. Key 1234 gives D2 04 FD FF 00 00.
    auto rec = [](uint16_t key, std::vector<uint8_t> tail) {
        tail.insert(tail.begin(), 6, 0);
        tail[0] = static_cast<uint8_t>(key);
        tail[1] = static_cast<uint8_t>(key >> 8);
        tail[2] = 0xFD;
        tail[3] = 0xFF;
        return tail;
    };
    // The first index is not the key: item 238 holds key 7 at index 1 and key 1234 at index 2. A
    // lookup that used the key as index would miss them.
    b.bytes(83, 1, 0xFFFD, rec(1, {0x12, 0x3F}), 2)
        .bytes(83, 2, 0xFFFD, rec(2, {0xFF, 0x12}), 5)
        .bytes(83, 3, 0xFFFD, rec(3, std::vector<uint8_t>(18, 0x45)), 255)  // no end code, R = 255
        .bytes(238, 1, 0xFFFD, rec(7, {'A', 'B', 0xFF, 'C'}), 17)
        .bytes(238, 2, 0xFFFD, rec(1234, {0xFF}), 1)
        .bytes(238, 3, 0xFFFD, rec(0, {'Z', 0xFF}), 1)
        .bytes(238, 4, 0xFFFD, rec(42, std::vector<uint8_t>(18, 'q')), 255)  // 18 bytes fit
        .bytes(238, 5, 0xFFFD, rec(5, {'a', '\r', 'b', 0xFF}), 9);
    open({}, b);
    std::string long83;
    for (int i = 0; i < 18; ++i) long83 += "45";
    struct K {
        uint16_t item, key;
        std::string expect;
        int n;
    };
    // Item 83 fills 39 columns, yet returns the digits alone: 123 and 36 blanks return 3. An empty
    // number prints nothing and returns the count, 5. Item 238 writes the key with at least three
    // digits and a blank, then the name, and returns the name's length. An empty name becomes 17
    // blanks and returns 17, although that record's count is 1.
    const K cases[] = {
        {83, 1, "123" + B(36), 3},  {83, 2, "", 5},
        {83, 3, long83 + B(3), 36}, {83, 9, "", 0},  // no record for this key
        {238, 1, "007 AB", 2},      {238, 2, "1234 " + B(17), 17},
        {238, 3, "000 Z", 1},       {238, 4, "042 " + std::string(18, 'q'), 18},
        {238, 5, "005 a?b", 3},
    };
    for (const auto& c : cases) {
        clear_line();
        EXPECT_EQ(print_keyed_item(c.item, c.key), c.n) << c.item << " key " << c.key;
        EXPECT_EQ(line_text(), c.expect) << c.item << " key " << c.key;
        // Without its entry print_item prints neither.
        clear_line();
        // No record exists at 77, 77, so the plain call must return 0 and leave the line empty for
        // both items.
        EXPECT_EQ(print_item(c.item, 77, 77), 0) << c.item;
        EXPECT_EQ(line_text(), "") << c.item;
    }
}

TEST_F(ItemPrinter, CursorItems) {
    // Item 512 has one record whose words are picked by the row. Items 72 and 250 both have a
    // record at row 4 with different values, so the output tells which of them was read.
    DbBuilder b;
    b.words(24, 0, kNone, {0})
        .words(24, 1, kNone, {1})
        .words(24, 2, kNone, {2})
        .words(260, 3, kNone, {1})
        .words(512, kNone, kNone, {0, 1, 2, 3}, 4)
        .words(72, 4, kNone, {12345})
        .words(72, 5, kNone, {0})
        .words(250, 4, kNone, {65535});
    open({}, b);

    struct C {
        uint16_t section, row, item, a;
        std::function<std::string()> expect;
        int n;  // kR means 1 (the records above hold R = 1)
    };
    // Item 24 with the word 1 looks at item 260 in the cursor's row: row 3 has a record and prints
    // text 930, row 4 has none. Item 512 takes the word at the row's low byte, so row 0x0102 reads
    // word 2. For items 72 and 250, section 8 reads 72, section 11 reads 250, and section 26
    // prints neither. Their value comes from the cursor's row, not from the index passed in.
    const C cases[] = {
        {26, 3, 24, 0, [] { return T(878); }, kLen},
        {26, 3, 24, 1, [] { return T(930); }, kLen},  // item 260 at the row: its w0 = 1
        {26, 4, 24, 1, S(""), 0},                     // no item 260 at this row
        {26, 3, 24, 2, S(""), kR},
        {26, 1, 512, kNone, [] { return T(1440); }, kLen},
        {26, 2, 512, kNone, [] { return T(906); }, kLen},
        {26, 3, 512, kNone, [] { return T(1438); }, kLen},
        {26, 0, 512, kNone, S(""), 0},
        {26, 0x0102, 512, kNone, [] { return T(906); }, kLen},  // low byte of the row
        {26, 200, 512, kNone, S(""), 0},                        // beyond the record buffer
        {8, 4, 72, 4, S("12345"), kR},
        {8, 5, 72, 5, S(""), kR},  // the value 0
        {8, 6, 72, 4, S(""), kR},  // no item 72 at row 6
        {11, 4, 250, 4, S("65535"), kR},
        {11, 4, 72, 4, S("65535"), kR},  // the section chooses the item
        {26, 4, 72, 4, S(""), kR},
    };
    for (const auto& c : cases) {
        at_section(c.section, c.row);
        clear_line();
        const uint8_t n = print_item(c.item, c.a, kNone);
        const std::string expect = c.expect();
        const int want = c.n == kR ? (c.item == 512 ? 4 : 1) : c.n == kLen ? static_cast<int>(expect.size()) : c.n;
        EXPECT_EQ(line_text(), expect) << c.item << " section " << c.section << " row " << c.row;
        EXPECT_EQ(n, want) << c.item << " section " << c.section << " row " << c.row;
    }
}

TEST_F(ItemPrinter, RowNumberedItems660And669) {
    // Both items print their first index plus one, so 299 gives 300. Item 669 uses three columns
    // of 40 and keeps the last three digits of a number: index 1233 becomes 1234 and prints 234,
    // as does the word 1234. 0xFFFF prints a dash there.
    const std::vector<Case> cases = {
        {660, 299, kNone, {0}, [] { return TW(580, 12) + "300" + B(3) + T(1654); }, kR},
        {660, 0, kNone, {1}, [] { return TW(580, 12) + "1  " + B(3) + T(1653); }, kR},
        {660, 1, kNone, {2}, [] { return TW(580, 12) + "2  " + B(3); }, kR},
        {669, 0, kNone, {0xFFFF, 1234}, S("1" + B(39) + "-" + B(39) + "234" + B(37)), kR},
        {669, 1233, kNone, {7, 0xFFFF}, S("234" + B(37) + "7" + B(39) + "-" + B(39)), kR},
    };
    open(cases);
    check(cases);
}

// The same item prints quite differently depending on one of its indexes: the second for 120, 121
// and 169, the first for 212. Each index has cases for listed, unlisted and unset values, since
// they differ in both text and return value.
TEST_F(ItemPrinter, IndexDependentItems) {
    DbBuilder b;
    b.words(56, 5, kNone, {0x12, 0x3F});
    // For 120 at second index 5, the values 1428, 1429 and 1431 print as * and the value less
    // 1427, and 1427 itself prints nothing. At second index 0, 1432 to 1491 print as # and the
    // value less 1231, so 201 to 260, and 1495 to 1510 as # and the value less 1194, so 301 to
    // 316. The cases at 1423, 1492 and 1511 lie outside these ranges and print nothing. A small
    // value such as 5 is an index into item 56.
    const std::vector<Case> cases = {
        // 120 by the second index
        {120, 1, 4, {7}, S(" 7"), 2},
        {120, 2, 4, {0xFFFF}, S(""), 0},
        {120, 1, 5, {1429}, S("*2"), 2},
        {120, 2, 5, {1428}, S("*1"), 2},
        {120, 3, 5, {1431}, S("*4"), 2},
        {120, 4, 5, {1427}, S(""), 0},
        {120, 5, 5, {5}, S("123   "), 6},
        {120, 6, 5, {0xFFFF}, S(""), 0},
        {120, 1, 6, {2}, [] { return T(627); }, kLen},
        {120, 2, 6, {255}, [] { return T(620); }, kLen},
        {120, 3, 6, {3}, S(""), kR},
        {120, 1, 0, {60000}, S("*"), 1},
        {120, 2, 0, {0xFFFE}, S("#9"), 2},
        {120, 3, 0, {1432}, S("#201"), 4},
        {120, 4, 0, {1491}, S("#260"), 4},
        {120, 5, 0, {1495}, S("#301"), 4},
        {120, 6, 0, {1510}, S("#316"), 4},
        {120, 7, 0, {1492}, S(""), 0},
        {120, 8, 0, {1423}, S(""), 0},
        {120, 9, 0, {1511}, S(""), 0},
        {120, 1, 3, {5}, S("123   "), 6},
        {120, 2, 3, {0xFFFF}, S(""), 0},
        // 121
        {121, 1, 255, {6}, [] { return T(1827); }, kLen},
        {121, 2, 255, {4}, S(""), kR},
        {121, 1, 0, {0xFFFF}, S(""), 0},
        {121, 2, 0, {5}, S("123   "), 6},
        // 169
        {169, 1, 0, {4}, S(" 5"), 2},
        {169, 2, 0, {0xFFFF}, S("--"), 2},
        {169, 1, 1, {9}, [] { return TW(723, 20); }, kR},
        {169, 2, 1, {2}, S(B(20)), kR},
        {169, 1, 2, {13}, [] { return TW(653, 20); }, kR},
        {169, 2, 2, {0}, S(B(20)), kR},
        {169, 1, 3, {0}, S(""), kR},
        // 212 by the first index
        {212, 0, kNone, {7}, S("07"), 2},
        {212, 1, kNone, {'A', 'B', 0, 'C'}, S("AB"), 2},
        {212, 3, kNone, {'A', 'B', 0xFFFF, 'C'}, S("AB"), 2},
        {212, 2, kNone, std::vector<uint16_t>(60, 'y'), S(std::string(52, 'y')), 52, 255},
        {212, 4, kNone, {'A'}, S(""), kR},
    };
    // In the 212 cases, first index 0 prints a number in two digits, 1 to 3 print a name, and 4
    // prints nothing but still returns the count. A name ends at a 0 word for first index 1 and at
    // 0xFFFF for 3, and without an end it stops at the 52 words of the buffer.
    open(cases, b);
    check(cases);
}

// Every id of the catalogue has exactly one format; the groups' sizes.
TEST(Catalogue, EveryIdHasOneFormat) {
    using catalogue::Format;
    // A second list of the ids, kept apart from the catalogue, so an id that is added, dropped or
    // moved to another format there has to be changed here too.
    struct Group {
        Format format;
        std::vector<uint16_t> ids;
    };
    // The order matters: the size checks below pick groups by position, so a new group belongs
    // behind the small numbers or those positions must be adjusted.
    const Group groups[] = {
        {Format::value_text,
         {25,  27,  28,  29,  50,  98,  99,  127, 202, 208, 226, 227, 261, 406, 569, 572, 575, 105, 162, 221, 258, 266,
          279, 313, 384, 388, 390, 403, 415, 548, 225, 92,  101, 175, 176, 177, 198, 199, 200, 215, 218, 233, 264, 270,
          308, 383, 391, 400, 454, 459, 495, 536, 91,  196, 223, 224, 228, 249, 341, 260, 214, 222, 307, 21,  80,  312,
          452, 662, 663, 664, 240, 128, 131, 374, 375, 385, 412, 416, 458, 476, 477, 217, 236, 245, 668}},
        {Format::width_text, {10, 171, 141, 451, 351, 45, 134, 265}},
        {Format::dial_string,
         {5, 6, 44, 106, 107, 125, 129, 161, 246, 247, 268, 269, 389, 392, 404, 409, 417, 514, 556, 557, 1123}},
        {Format::dial_string4, {96}},
        {Format::dial_prefix, {302, 304}},
        {Format::name, {55, 73, 103, 108, 110, 145, 309, 310, 311, 349, 355}},
        {Format::name_digits, {350}},
        {Format::call_number,
         {18, 19, 30, 31, 32, 115, 116, 143, 262, 398, 399, 426, 453, 460, 488, 661, 665, 666, 667}},
        {Format::call_number_r, {659}},
        {Format::small_number, {94,  117, 118, 119, 342, 405, 344, 345, 346, 418, 352, 376, 394, 347, 348, 353,
                                229, 230, 231, 232, 244, 461, 395, 396, 411, 144, 305, 306, 513, 515, 516, 517}},
        {Format::date, {11}},
        {Format::time, {15}},
        {Format::section_value, {72, 250}},
        {Format::dial_key, {83}},
        {Format::number_key, {238}},
        {Format::fields57, {4, 78}},
        {Format::item24, {24}},
        {Format::item512, {512}},
        {Format::item660, {660}},
        {Format::item669, {669}},
        {Format::item120, {120}},
        {Format::item121, {121}},
        {Format::item169, {169}},
        {Format::item212, {212}},
    };
    // Counts ids, while the next check counts table rows. Several ids share a row, so 85 ids need
    // just 34 of them.
    EXPECT_EQ(groups[0].ids.size(), 85u);  // group 1
    EXPECT_EQ(std::size(catalogue::kValueTexts), 34u);
    EXPECT_EQ(std::size(catalogue::kWidthTexts), 8u);
    EXPECT_EQ(groups[2].ids.size(), 21u);
    EXPECT_EQ(groups[5].ids.size(), 11u);
    EXPECT_EQ(groups[7].ids.size(), 19u);
    EXPECT_EQ(groups[9].ids.size(), 32u);
    EXPECT_EQ(std::size(catalogue::kSmallNumbers), 14u);

    std::set<uint16_t> seen;
    for (const auto& g : groups)
        for (uint16_t id : g.ids) {
            // insert reports false for an id already seen, in this group or an earlier one.
            EXPECT_TRUE(seen.insert(id).second) << "listed twice: " << id;
            EXPECT_EQ(catalogue::entry_of(id).format, g.format) << "item " << id;
            EXPECT_TRUE(catalogue::entry_of(id).listed) << "item " << id;
        }
    EXPECT_EQ(seen.size(), 197u);

    size_t listed = 0;
    // Walks the whole id range, which finds ids marked as listed in the catalogue but missing from
    // the groups above. Equal totals here and in seen mean that the two lists hold the same ids.
    for (uint16_t id = 0; id <= catalogue::kMaxItem; ++id) listed += catalogue::entry_of(id).listed;
    EXPECT_EQ(listed, 197u);  // nothing beyond the catalogue

    // These ids have a format of their own and do not count among the 197: print_item accepts
    // them, prints nothing and returns the record's count.
    EXPECT_EQ(catalogue::kUnlisted.size(), 10u);
    for (uint16_t id : catalogue::kUnlisted) EXPECT_EQ(catalogue::entry_of(id).format, Format::unlisted) << id;

    // Each value-text row: its items print the row's texts.
    for (const auto& row : catalogue::kValueTexts)
        for (uint16_t id : row.items) EXPECT_EQ(&catalogue::kValueTexts[catalogue::entry_of(id).row], &row) << id;
}

}  // namespace
