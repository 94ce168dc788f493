/*
 * Checks the functions that append to one shared line buffer. A test empties the buffer with
 * clear_line, makes its put calls in order and compares line_text, at times line_length too, with
 * an exact result. There is no fixture to reset the buffer, so a test has to clear it before its
 * first append. Two limits apply: content stops at kLineContentMax, and only put_eol goes on from
 * there to kLineBufSize.
 */
#include <gtest/gtest.h>

#include <string>

#include "core/line.h"
#include "support/testdb.h"

using testsupport::line_text;

namespace {

struct TwoDigits {
    uint8_t v;
    uint8_t trail;
    // Matters only below 10: 5 gives "05" when set and " 5" when not, while 42 reads the same both
    // ways.
    bool keep_zero;
    const char* expect;
};

constexpr TwoDigits kTwoDigits[] = {
    {5, kNoTrail, false, " 5"},
    {5, kNoTrail, true, "05"},
    {12, ':', false, "12:"},
    {0, kNoTrail, true, "00"},
    {0, kNoTrail, false, " 0"},
    {42, kNoTrail, false, "42"},
    {42, kNoTrail, true, "42"},
    {99, '.', true, "99."},
    {10, kNoTrail, false, "10"},
    // Three-digit values write every digit.
    {100, kNoTrail, false, "100"},
    {100, kNoTrail, true, "100"},
    {105, ' ', false, "105 "},
    {199, kNoTrail, false, "199"},
    {200, ':', true, "200:"},
    {255, kNoTrail, false, "255"},
};

TEST(Line, PutTwoDigits) {
    for (const auto& c : kTwoDigits) {
        clear_line();
        put_two_digits(c.v, c.trail, c.keep_zero);
        // The int cast makes a failure print the number; a uint8_t would be streamed as a
        // character.
        EXPECT_EQ(line_text(), c.expect) << "value " << int(c.v) << " keep_zero " << c.keep_zero;
    }
}

TEST(Line, DigitsOfEveryTwoDigitValue) {
    for (unsigned v = 0; v < 100; ++v) {
        EXPECT_EQ(tens_digit(static_cast<uint8_t>(v)), '0' + v / 10);
        EXPECT_EQ(units_digit(static_cast<uint8_t>(v)), '0' + v % 10);
        clear_line();
        put_two_digits(static_cast<uint8_t>(v), kNoTrail, true);
        // The braces build a string of two characters, '4' and '7' for 47. The outer parentheses
        // keep the macro from splitting its arguments at the comma inside them.
        EXPECT_EQ(line_text(), (std::string{char(0x30 + v / 10), char(0x30 + v % 10)}));
    }
}

TEST(Line, CountsOfZeroAppendNothing) {
    clear_line();
    put_char('x');
    put_blanks(0);
    put_zeros(0);
    put_pad(3, 3);
    // A used count above the width must count as nothing to fill: 3 - 200 wrapped to eight bits
    // would give 59 blanks.
    put_pad(3, 200);
    put_dash_fill(2, 2);
    put_dash_fill(2, 7);
    EXPECT_EQ(line_text(), "x");
    put_blanks(2);
    put_zeros(3);
    // Fills from column 3 to width 5, so two blanks; the dash fill below goes from 1 to 4, so
    // three dashes.
    put_pad(5, 3);
    put_dash_fill(4, 1);
    put_eol();
    EXPECT_EQ(line_text(), "x  000  ---\r\n");
}

TEST(Line, OversizedValueIsCutAndTheLineEndingsStillFit) {
    clear_line();
    std::string value(400, 'v');
    put_chars(reinterpret_cast<const uint8_t*>(value.data()), value.size());
    put_blanks(255);
    put_zeros(255);
    put_dash_fill(255, 0);
    put_two_digits(42, ':', true);
    put_char('z');
    EXPECT_EQ(line_length(), kLineContentMax);
    EXPECT_EQ(line_text(), std::string(kLineContentMax, 'v'));
    // A row ends with up to two line endings: both fit.
    put_eol();
    put_eol();
    EXPECT_EQ(line_length(), kLineBufSize);
    EXPECT_EQ(line_text(), std::string(kLineContentMax, 'v') + "\r\n\r\n");
    // A full buffer takes nothing more, and line_len never wraps.
    put_eol();
    put_char('z');
    put_blanks(200);
    EXPECT_EQ(line_length(), kLineBufSize);
}

TEST(Line, BlanksAndZerosUpToTheCapacity) {
    clear_line();
    put_blanks(150);
    EXPECT_EQ(line_text(), std::string(150, ' '));
    put_zeros(150);
    EXPECT_EQ(line_text(), std::string(150, ' ') + std::string(kLineContentMax - 150, '0'));
    clear_line();
}

TEST(Line, BufferAppendsLikeCharsUpToTheLinesEnd) {
    // The short copy takes 16 bytes at once: near the end of the line it
    // must still stop where put_chars stops.
    uint8_t buf[24];
    for (size_t i = 0; i < sizeof buf; ++i) buf[i] = static_cast<uint8_t>('a' + i);
    // Starts 20 to 0 characters before the limit, with up to 24 bytes to add, so copies end
    // before, at and past it.
    for (size_t start = kLineContentMax - 20; start <= kLineContentMax; ++start) {
        for (size_t n = 0; n <= sizeof buf; ++n) {
            clear_line();
            // The cast keeps start unchanged only while kLineContentMax is at most 255.
            put_blanks(static_cast<uint8_t>(start));
            put_chars(buf, n);
            const std::string expect = line_text();
            clear_line();
            put_blanks(static_cast<uint8_t>(start));
            put_buffer(buf, n);
            EXPECT_EQ(line_text(), expect) << "start " << start << " n " << n;
        }
    }
    clear_line();
}

}  // namespace
