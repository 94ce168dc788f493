// Texts and outline references placed into the line: cuts, widths and
// padding, on fixture texts of known length.
#include <gtest/gtest.h>

#include <string>

#include "langstr/langstr.h"
#include "core/line.h"
#include "support/testdb.h"
#include "support/text_fixture.h"
#include "text/primitives.h"
#include "text/text_tables.h"

using testsupport::FixtureTexts;
using testsupport::line_of;

namespace {

// Texts of the fixture: short (12), exactly 20, long (30), and the brackets
// of the outline reference.
constexpr uint16_t kShort = 100, kTwenty = 101, kLong = 102, kEmpty = 103, kWithFF = 104, k60 = 105;
// The lengths carry the expected values below: 12 is under the 20 characters that the padded forms
// take of a text, 20 is just at that limit and 30 is over it. A changed text moves the expected
// cuts and padding with it.
const std::string kShortText = "Twelve chars";
const std::string kTwentyText = "Exactly twenty chars";
const std::string kLongText = "A label of thirty characters!!";

class Primitives : public ::testing::Test {
protected:
    void SetUp() override {
        // kEmpty is left out on purpose, so the tests can read a number that was never set. The
        // text with 0xFF is written as two literals because d, e and f are hex digits and would
        // otherwise be taken into the escape.
        texts.set(kShort, kShortText)
            .set(kTwenty, kTwentyText)
            .set(kLong, kLongText)
            .set(kWithFF,
                 "abc\xFF"
                 "def")
            .set(k60, std::string(60, 'x'))
            .set(1353, "[")
            .set(1354, "]");
        // The reference texts are in the tree: 495 -> [114], 1343 -> [2213212].
        texts.set(495, kShortText).set(1343, kLongText).set(518, kTwentyText);
        // The line is state shared by all tests of the program, so it is emptied before each test
        // and again after it.
        clear_line();
    }
    void TearDown() override { clear_line(); }

    // GoogleTest builds a new fixture for each test, so SetUp puts the brackets back after a test
    // that replaced them.
    FixtureTexts texts;
};

TEST_F(Primitives, FetchTextCutsAt48AndAtTheLimitAndBeforeFF) {
    struct Case {
        uint16_t n;
        uint8_t limit;
        std::string expected;
    };
    // The count is the least of the text's length, the limit and 48, and a 0xFF byte ends the text
    // early: 60 characters with limit 255 give 48, and "abc", 0xFF, "def" gives 3.
    const Case cases[] = {
        {kShort, 48, kShortText}, {kShort, 5, "Twelv"}, {kShort, 0, ""}, {k60, 255, std::string(48, 'x')},
        {kWithFF, 48, "abc"},     {kEmpty, 48, ""},     {60000, 48, ""},  // past the end of the array
    };
    for (const Case& c : cases) {
        // 64 bytes leave room to look at buf[k] even for the longest result, k = 48. None of the
        // texts holds 0xA5, so a byte written behind the text would show.
        uint8_t buf[64];
        std::fill(std::begin(buf), std::end(buf), 0xA5);
        uint8_t k = fetch_text(c.n, buf, c.limit);
        EXPECT_EQ(std::string(reinterpret_cast<char*>(buf), k), c.expected) << c.n << "/" << int(c.limit);
        EXPECT_EQ(buf[k], 0xA5) << "no terminator is stored";
    }
}

TEST_F(Primitives, PutTextAppendsUpTo48AndReturnsTheCount) {
    uint8_t k = 0;
    EXPECT_EQ(line_of([&] { k = put_text(kLong); }), kLongText);
    EXPECT_EQ(k, 30);
    EXPECT_EQ(line_of([&] { k = put_text(k60); }), std::string(48, 'x'));
    EXPECT_EQ(k, 48);
    EXPECT_EQ(line_of([&] { k = put_text(kWithFF); }), "abc");
    EXPECT_EQ(k, 3);
}

TEST_F(Primitives, PutTextWIsExactlyTheWidth) {
    struct Case {
        uint16_t n;
        uint8_t w;
        std::string expected;
    };
    // At most 20 characters are taken, fewer if the width or the text is shorter, and blanks fill
    // the rest: the 30-character text in width 25 gives 20 characters and 5 blanks.
    const Case cases[] = {
        {kShort, 40, kShortText + std::string(28, ' ')},
        {kShort, 12, kShortText},
        {kShort, 5, "Twelv"},
        {kShort, 0, ""},
        {kLong, 40, kLongText.substr(0, 20) + std::string(20, ' ')},  // at most 20 characters
        {kLong, 25, kLongText.substr(0, 20) + std::string(5, ' ')},
        {kEmpty, 3, "   "},
    };
    for (const Case& c : cases) EXPECT_EQ(line_of([&] { put_text_w(c.n, c.w); }), c.expected) << c.n << "/" << int(c.w);
}

TEST_F(Primitives, PutRefWCutsAndPads) {
    struct Case {
        uint16_t n;
        uint8_t w;
        std::string expected;
    };
    // The cut counts the brackets too: "[114]" in width 3 loses its last digit and the closing
    // bracket, in width 10 it gets 5 blanks.
    const Case cases[] = {
        {495, 10, "[114]     "}, {495, 3, "[11"}, {495, 0, ""}, {kShort, 4, "    "},  // not in the tree: blanks only
    };
    for (const Case& c : cases) EXPECT_EQ(line_of([&] { put_ref_w(c.n, c.w); }), c.expected) << c.n << "/" << int(c.w);
    EXPECT_EQ(line_of([] { put_ref_after_w(582, 582, 8); }), "[271]   ");
    EXPECT_EQ(line_of([] { put_ref(1343); }), "[2213212]");
    EXPECT_EQ(line_of([] { put_ref(429); }), "");
    // The second argument takes part in the lookup: 1141 has a reference with 1140 and none with
    // 1.
    EXPECT_EQ(line_of([] { put_ref_after(1141, 1140); }), "[331]");
    EXPECT_EQ(line_of([] { put_ref_after(1141, 1); }), "");
}

TEST_F(Primitives, PutRefTakesAtMost21Characters) {
    // Ten characters on each side of the 7 digits make 27, so the cut at 21 keeps 10 + 7 + 4.
    texts.set(1353, "<<<<<<<<<<").set(1354, ">>>>>>>>>>");
    EXPECT_EQ(line_of([] { put_ref(1343); }), "<<<<<<<<<<2213212>>>>");
    EXPECT_EQ(line_of([] { put_ref_w(1343, 30); }), "<<<<<<<<<<2213212>>>>" + std::string(9, ' '));
}

TEST_F(Primitives, PutTextRefWFillsTheWidth) {
    struct Case {
        uint16_t n;
        uint16_t context;
        uint8_t w;
        std::string expected;
    };
    // The parts are up to 20 characters of text, one blank, the reference, then padding. For 495
    // in width 40 that is 12 + 1 + 5 + 22; for 518 in width 25, 20 + 1 leaves 4 columns for the
    // reference.
    const Case cases[] = {
        {495, kNoContext, 40, kShortText + " [114]" + std::string(22, ' ')},
        {1343, kNoContext, 40, kLongText.substr(0, 20) + " [2213212]" + std::string(10, ' ')},
        {518, kNoContext, 40, kTwentyText + " [2052133]" + std::string(10, ' ')},
        {518, kNoContext, 25, kTwentyText + " [205"},                      // the reference cut to the rest
        {kShort, kNoContext, 21, kShortText + " " + std::string(8, ' ')},  // no reference
        {582, 582, 21, " [271]" + std::string(15, ' ')},                   // text 582 is empty here
        {1141, 1140, 40, " [331]" + std::string(34, ' ')},
    };
    for (const Case& c : cases) {
        std::string s = line_of([&] {
            if (c.context == kNoContext)
                put_text_ref_w(c.n, c.w);
            else
                put_text_ref_after_w(c.n, c.context, c.w);
        });
        EXPECT_EQ(s, c.expected) << c.n << "/" << int(c.w);
        // The exact size holds because each width here has room for the text taken and the blank;
        // the next test covers the widths that do not.
        EXPECT_EQ(s.size(), c.w);
    }
}

TEST_F(Primitives, PutTextRefWNarrowerThanTheTextAddsNoPadding) {
    // A text that fills the whole width leaves no room for the reference:
    // the blank follows, and nothing else (not a width that wrapped below 0).
    EXPECT_EQ(line_of([] { put_text_ref_w(495, 12); }), kShortText + " ");
    // The blank is not counted against the width, so width 5 gives 6 characters and width 0 gives
    // 1. Only from width 14 on, 12 + 1 + 1, does the reference of this text begin to show.
    EXPECT_EQ(line_of([] { put_text_ref_w(495, 5); }), "Twelv ");
    EXPECT_EQ(line_of([] { put_text_ref_w(495, 0); }), " ");
    EXPECT_EQ(line_of([] { put_text_ref_w(495, 13); }), kShortText + " ");
    EXPECT_EQ(line_of([] { put_text_ref_w(495, 14); }), kShortText + " [");
}

TEST_F(Primitives, AppendsStopAtTheLineCapacity) {
    clear_line();
    // The calls ask for 400 + 48 + 200 + 250 columns in all. The length must end exactly at the
    // capacity, and the first 40 columns must be unchanged, so the surplus is dropped and does not
    // run over the start.
    for (int i = 0; i < 10; ++i) put_text_ref_w(1343, 40);
    put_text(k60);
    put_text_w(kLong, 200);
    put_ref_w(1343, 250);
    EXPECT_EQ(line_length(), kLineContentMax);
    EXPECT_EQ(testsupport::line_text().substr(0, 40), kLongText.substr(0, 20) + " [2213212]" + std::string(10, ' '));
}

// Real tables: the primitives place the texts of the selected language.
TEST(PrimitivesRealTables, TextsComeFromTheLanguageOfTheDatabase) {
    init_text_tables();
    cdbio::DbBuilder b;
    b.words(10, 0, kNoIndex, {1});  // usa
    testsupport::TestDb db(b);
    db.select();
    // The last texts lie at the end of their table, where the line takes them
    // in a copy of their own length.
    const auto last = static_cast<uint16_t>(texte_usa_size - 1);
    for (uint16_t n : std::initializer_list<uint16_t>{1353, 1354, 419, static_cast<uint16_t>(last - 1), last}) {
        std::string expected = std::string(texte_usa[n]).substr(0, 48);
        clear_line();
        EXPECT_EQ(put_text(n), expected.size());
        EXPECT_EQ(testsupport::line_text(), expected) << n;
    }
    clear_line();
}

}  // namespace
