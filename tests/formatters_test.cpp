// Value formatters: dial strings, decimal and hexadecimal numbers, call
// numbers, dates, times and port numbers.
#include "items/formatters.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "cdbio/tools/builder.h"
#include "engine/sections.h"
#include "core/line.h"
#include "support/kept_run.h"
#include "support/testdb.h"
#include "text/text_tables.h"

using cdbio::DbBuilder;
using testsupport::line_text;
using testsupport::TestDb;

namespace {

// Takes an explicit length, so 0 bytes and filler inside the range stay in the string and take
// part in the comparison.
std::string str(const uint8_t* p, size_t n) { return std::string(reinterpret_cast<const char*>(p), n); }

// The text that a formatter takes from texte text n: cut at 0xFF.
std::string text_of(uint16_t n) {
    // If the text has no 0xFF, find gives npos and substr keeps the whole text.
    std::string s = texte_text(n);
    return s.substr(0, s.find('\xFF'));
}

// The buffer starts as 0xAA, so a 0 at out[k] can only have come from the formatter. Reading
// out[k] relies on the count staying below out_size, that is, on the formatter keeping one byte
// for the terminator.
std::string dial(const std::vector<uint16_t>& words, size_t m, size_t out_size = 64) {
    std::vector<uint8_t> out(out_size, 0xAA);
    size_t k = format_dial_string(words, out, m);
    EXPECT_EQ(out[k], 0) << "terminator";
    return str(out.data(), k);
}

std::string dial_bytes(const std::vector<uint8_t>& bytes, size_t m, size_t out_size = 64) {
    std::vector<uint8_t> out(out_size, 0xAA);
    size_t k = format_dial_bytes(bytes, out, m);
    EXPECT_EQ(out[k], 0) << "terminator";
    return str(out.data(), k);
}

TEST(UnpackDigits, CodesAndFinalEnd) {
    // The low byte of each word carries two codes, high half first, and m counts words, not codes.
    // Code 15 ends the string wherever it stands: {0x001F, 0x0023} gives 1 and then the end, and
    // the 2 and 3 of the second word are not reached.
    struct Case {
        std::vector<uint16_t> words;
        size_t m;
        std::vector<uint8_t> codes;  // including the final 15
    };
    const Case cases[] = {
        {{0x0012, 0x003F}, 2, {1, 2, 3, 15}},
        {{0x0012, 0x003F}, 1, {1, 2, 15}},
        {{0xFF12, 0x113F}, 2, {1, 2, 3, 15}},  // high bytes are not used
        {{0x00F1}, 1, {15}},
        {{0x001F, 0x0023}, 2, {1, 15}},
        {{0x0012, 0x0034}, 255, {1, 2, 3, 4, 15}},  // m beyond the source: stops at its end
    };
    for (const auto& c : cases) {
        std::vector<uint8_t> out(16, 0xAA);
        size_t k = unpack_digits(c.words, out, c.m);
        // The returned count leaves out the final 15, which is nevertheless written at out[k].
        EXPECT_EQ(k, c.codes.size() - 1);
        // Shortened to the expected codes so that the 0xAA filler behind the final 15 does not
        // enter the comparison.
        out.resize(c.codes.size());
        EXPECT_EQ(out, c.codes);
    }
}

// With m = 0 no source byte is used, yet the final 15 is still written at out[0], so a reader of
// the codes finds an end in every case.
TEST(UnpackDigits, BytesAllowZeroLength) {
    const std::vector<uint8_t> src = {0x12, 0x3F};
    std::vector<uint8_t> out(8, 0xAA);
    EXPECT_EQ(unpack_digit_bytes(src, out, 0), 0u);
    EXPECT_EQ(out[0], 15);
    EXPECT_EQ(unpack_digit_bytes(src, out, 2), 3u);
    EXPECT_EQ(out[3], 15);
    EXPECT_EQ(unpack_digit_bytes(src, out, 200), 3u);
}

TEST(FormatDialString, Characters) {
    struct Case {
        std::vector<uint16_t> words;
        size_t m;
        std::string expect;
    };
    // Codes 0 and 10 both give "0": 0x0090 becomes "90", and 0x00AB becomes "0*". In the same row
    // 12 gives "#", 14 a blank, and 15 ends the text.
    const Case cases[] = {
        {{0x0012, 0x003F}, 2, "123"},          {{0x0012, 0x003F}, 1, "12"},
        {{0x00AB, 0x00CE, 0x00F0}, 3, "0*# "}, {{0x00F1}, 1, ""},
        {{0x0090, 0x0012}, 5, "9012"},  // no end code: the source's end ends it
    };
    for (const auto& c : cases) EXPECT_EQ(dial(c.words, c.m), c.expect);
}

TEST(FormatDialString, StopsAtTheEndOfItsBuffers) {
    // 40 words without an end code and m = 255: only the words that exist.
    const std::vector<uint16_t> words(40, 0x0012);
    EXPECT_EQ(dial(words, 255, 128).size(), 80u);
    // An output buffer of 5 holds 4 characters and the 0 byte.
    EXPECT_EQ(dial(words, 255, 5), "1212");
    // Ten bytes hold 20 digits, but a buffer of 8 takes 7 characters and the terminator, so the
    // cut falls between the two digits of one byte.
    EXPECT_EQ(dial_bytes(std::vector<uint8_t>(10, 0x34), 255, 8), "3434343");
}

TEST(FormatDialString, BytePacked) {
    EXPECT_EQ(dial_bytes({0x12, 0x3F}, 2), "123");
    EXPECT_EQ(dial_bytes({0x12, 0x3F}, 0), "");
    EXPECT_EQ(dial_bytes({0xAB, 0xCE, 0xF0}, 3), "0*# ");
    EXPECT_EQ(dial_bytes({0x56, 0x78}, 1), "56");
}

TEST(FormatDialString, Code13TakesTheFirstCharacterOfText419) {
    for (uint16_t language : std::initializer_list<uint16_t>{0, 3}) {
        DbBuilder b;
        b.words(10, 0, kNoIndex, {language});
        TestDb db(b);
        db.select();
        // Comes after select and is repeated for each language, so that the tables belong to the
        // database just selected. The expected letter is then read from those tables instead of
        // being written out here.
        init_text_tables();
        const std::string letter = text_of(419).substr(0, 1);
        EXPECT_EQ(dial({0x001D, 0x002F}, 2), "1" + letter + "2") << "language " << language;
        EXPECT_EQ(dial_bytes({0xD1, 0xFF}, 2), letter + "1");
        // 0x00DD puts code 13 in both halves; neither may add a 0 byte, which would end the string
        // early for a reader that stops at 0.
        EXPECT_EQ(dial({0x00DD}, 1).find('\0'), std::string::npos);
    }
}

// A record read in place gives the dial string of the buffer that a copy
// would fill: its words, then 0xFFFF (an end code), cut to the buffer.
TEST(FormatDialString, RecordInPlaceAsItsBuffer) {
    DbBuilder b;
    b.words(56, 1, kNoIndex, {0x12, 0x34, 0x56, 0x78})   // no end code
        .bytes(56, 2, kNoIndex, {0x12, 0x34, 0x56}, 2);  // half a last word
    TestDb db(b);
    db.select();
    struct Case {
        uint16_t e;
        size_t capacity, first, m;
        std::string expect;
    };
    // Capacity is in bytes and first in words: 6 bytes keep three of the four words, "123456", and
    // starting at word 3 or 4 is then already past the end and gives an empty string. Entry 2 is
    // stored as bytes, low byte first, so its words have the low bytes 0x12 and 0x56, hence
    // "1256"; 0x34 is a high byte and is not used.
    const Case cases[] = {
        {1, 16, 0, 255, "12345678"}, {1, 16, 1, 2, "3456"},   {1, 6, 0, 255, "123456"}, {1, 6, 3, 255, ""},
        {1, 6, 4, 255, ""},          {2, 16, 0, 255, "1256"}, {9, 16, 0, 255, ""},  // absent: all fill
    };
    for (const auto& c : cases) {
        const RecordView rec = RecordView::read(56, c.e, kNoIndex, c.capacity);
        std::vector<uint8_t> out(64, 0xAA);
        const size_t k = format_dial_record(rec, c.first, out, c.m);
        EXPECT_EQ(out[k], 0) << "terminator";
        EXPECT_EQ(str(out.data(), k), c.expect) << "entry " << c.e << " from word " << c.first;
    }
}

TEST(FormatHex, Digits) {
    uint8_t out[10];
    std::fill(std::begin(out), std::end(out), 0xAA);
    format_hex(47, out, 4);
    // Compares five bytes for four digits: the fifth is still 0xAA because format_hex writes no
    // terminator.
    EXPECT_EQ(str(out, 5), std::string("002F\xAA"));
    format_hex(0xDEADBEEF, out, 8);
    EXPECT_EQ(str(out, 8), "DEADBEEF");
    // A width smaller than the number keeps the low digits.
    format_hex(0x1234, out, 2);
    EXPECT_EQ(str(out, 2), "34");
    // Filled again because the calls above have overwritten out[0]; a width of 9 must leave that
    // byte as it is.
    std::fill(std::begin(out), std::end(out), 0xAA);
    format_hex(47, out, 9);
    EXPECT_EQ(out[0], 0xAA);
}

TEST(FormatDecimal, DigitsAndTheirCount) {
    struct Case {
        uint32_t v;
        std::string digits;
    };
    const Case cases[] = {{0, "0"}, {7, "7"}, {305, "305"}, {65535, "65535"}, {4294967295u, "4294967295"}};
    for (const auto& c : cases) {
        uint8_t out[kDecimalMax];
        const size_t k = format_decimal(c.v, out);
        EXPECT_EQ(str(out, k), c.digits);
        // The put_ functions append to the shared line, so it is emptied before each case;
        // otherwise the text of the previous one would still be in front.
        clear_line();
        EXPECT_EQ(put_decimal(c.v), c.digits.size());
        EXPECT_EQ(testsupport::line_text(), c.digits);
    }
    clear_line();
}

TEST(PutNumber, LeftAligned) {
    struct Case {
        uint16_t v;
        uint8_t w, d;
        std::string expect;
    };
    // d keeps that many low digits and w is a minimum width. With d = 3, 1005 becomes 005, loses
    // its leading zeros and is padded to "5    "; 1000 keeps a single 0. 42 in width 1 is not cut.
    const Case cases[] = {
        {7, 3, 3, "7  "},    {300, 3, 3, "300"},      {1234, 3, 3, "234"}, {1005, 5, 3, "5    "},
        {1000, 3, 3, "0  "}, {65535, 6, 9, "65535 "}, {42, 1, 3, "42"},
    };
    for (const auto& c : cases) {
        clear_line();
        put_number(c.v, c.w, c.d);
        EXPECT_EQ(line_text(), c.expect) << c.v;
    }
    clear_line();
    put_number3(255, 5);
    EXPECT_EQ(line_text(), "255  ");
    clear_line();
    put_number3(0, 1);
    EXPECT_EQ(line_text(), "0");
}

TEST(PutTime, TwoDigitFields) {
    clear_line();
    put_time(7, 5, 0);
    EXPECT_EQ(line_text(), "07:05:00");
}

TEST(PutDate, OrderByItem9) {
    {
        // Without a record for item 9 the fields appear in the order of the arguments.
        DbBuilder b;
        TestDb db(b);
        db.select();
        clear_line();
        put_date(5, 12, 99);
        EXPECT_EQ(line_text(), "05.12.99");
    }
    // 41 exchanges the first two fields and 40 leaves them; 5 and 12 differ, so an exchange shows.
    for (uint16_t order : std::initializer_list<uint16_t>{41, 40}) {
        DbBuilder b;
        b.words(9, kNoIndex, kNoIndex, {order});
        TestDb db(b);
        db.select();
        clear_line();
        put_date(5, 12, 99);
        EXPECT_EQ(line_text(), order == 41 ? "12.05.99" : "05.12.99");
    }
}

TEST(PutCallNumber, CutAndPadded) {
    DbBuilder b;
    b.words(56, 1, kNoIndex, {0x12, 0x34, 0x56, 0x7F})                     // seven digits
        .words(56, 2, kNoIndex, {0x12, 0x3F})                              // three digits
        .words(56, 3, kNoIndex, {0xF0})                                    // empty
        .words(56, 4, kNoIndex, std::vector<uint16_t>(200, 0x0099), 255);  // no end code
    TestDb db(b);
    db.select();
    struct Case {
        uint16_t e;
        std::string expect;
    };
    // Width 6 cuts as well as pads: seven digits lose the last one, three get three blanks, and an
    // empty or absent entry gives six blanks, which keeps later columns in place.
    const Case cases[] = {{1, "123456"}, {2, "123   "}, {3, "      "}, {9, "      "}, {4, "999999"}};
    for (const auto& c : cases) {
        clear_line();
        put_call_number(c.e, 6);
        EXPECT_EQ(line_text(), c.expect) << "entry " << c.e;
    }
}

// In a run that keeps its databases as they are, each engine formats a
// call number once and keeps it: the two engines of a delta keep their own,
// and a cut to another width is formatted anew.
TEST(PutCallNumber, EachEngineOfARunKeepsItsOwn) {
    DbBuilder first, second;
    // Entry 1 exists in both databases with different digits and entry 300 only in the first, so a
    // text kept for the wrong engine would show.
    first.words(56, 1, kNoIndex, {0x12, 0x3F}).words(56, 300, kNoIndex, {0x98, 0x76, 0x5F});
    second.words(56, 1, kNoIndex, {0x45, 0x6F});
    testsupport::KeptRun run(first, second);
    RunState& state = run.state;
    auto shown = [&](EngineState& e, uint16_t entry, uint8_t w) {
        use_engine(e);
        clear_line();
        put_call_number(entry, w);
        return line_text();
    };
    // The second pass repeats the same calls, so it checks the kept texts against the results of
    // the first. Entry 300 is also asked for in widths 6 and 3 by turns, so a text kept for one
    // width must not answer for the other.
    for (int pass = 0; pass < 2; ++pass) {
        SCOPED_TRACE(pass);
        EXPECT_EQ(shown(state.engines[0], 1, 6), "123   ");
        EXPECT_EQ(shown(state.engines[1], 1, 6), "456   ");
        EXPECT_EQ(shown(state.engines[0], 300, 6), "98765 ");
        EXPECT_EQ(shown(state.engines[1], 300, 6), "      ");
        EXPECT_EQ(shown(state.engines[0], 300, 3), "987");
    }
    // The line's end cuts a kept call number as it cuts a new one.
    use_engine(state.engines[0]);
    clear_line();
    // Leaves room for two characters, so only "12" of the kept "123   " fits.
    put_blanks(static_cast<uint8_t>(kLineContentMax - 2));
    put_call_number(1, 6);
    EXPECT_EQ(line_text().substr(kLineContentMax - 2), "12");
}

TEST(PortNumber, BoardClasses) {
    DbBuilder b;
    b.words(425, 1, kNoIndex, {3, 5, 1})          // slot 3, port 5, sub-port 1
        .words(425, 2, kNoIndex, {0xFFFF, 5, 1})  // no port
        .words(425, 3, kNoIndex, {4, 5, 0})       // slot without a board record
        .words(425, 4, kNoIndex, {7, 5, 0});
    struct Case {
        uint16_t type;
        uint16_t expect;
    };
    // The board type decides how port 5, sub-port 1 in slot 3 are numbered. The expected values
    // fit 300 + 2 x 5 + 1 + 1 = 312 for types 1 and 144, 300 + 1 + 1 = 302 for 3 and 226, and 300
    // + 5 + 1 = 306 for the other two.
    const Case cases[] = {{1, 312}, {144, 312}, {3, 302}, {226, 302}, {7, 306}, {0xFFFF, 306}};
    for (const auto& c : cases) {
        DbBuilder bb = b;
        // Only the board in slot 3 changes type; slot 7 stays at type 1, so entry 4 gives 711 in
        // every round. Slot 4 gets no record, which makes entry 3 return 0xFFFF.
        bb.words(424, 3, kNoIndex, {c.type}).words(424, 7, kNoIndex, {1});
        TestDb db(bb);
        db.select();
        EXPECT_EQ(port_number(1), c.expect) << "type " << c.type;
        EXPECT_EQ(port_number(2), 0xFFFF);
        EXPECT_EQ(port_number(3), 0xFFFF);
        EXPECT_EQ(port_number(4), 711);  // type 1, sub-port 0: 2 x 5
        EXPECT_EQ(port_number(9), 0xFFFF);
    }
}

}  // namespace
