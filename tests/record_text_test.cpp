// Record text and file names in the character set of the database's
// language: one byte in, one byte out.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "text/record_text.h"

namespace {

using langstr::Charset;

// The bytes are changed in place in the by-value copy, so the caller's string stays as it was. The
// size is passed along, so a zero byte does not end the text.
std::string printed(Charset set, std::string bytes) {
    printable_record_text(set, reinterpret_cast<uint8_t*>(bytes.data()), bytes.size());
    return bytes;
}

TEST(RecordText, EachSetPrintsItsCharacters) {
    struct Case {
        const char* what;
        Charset set;
        std::string in, out;
    };
    // The length 8 is given for the Latin-1 controls because the string would otherwise end at the
    // zero byte. In GBK a lead counts only with a valid trail: D6 20 D6 7F gives "?", the blank,
    // "?" for the second lead and "?" for 7F by itself.
    const Case cases[] = {
        {"Latin-1 letters", Charset::iso8859_1, "M\xFCller \xA0\xFF", "M\xFCller \xA0\xFF"},
        {"Latin-1 controls", Charset::iso8859_1, std::string("a\r\n\x7F\x85\x9F\0b", 8), "a??????b"},
        {"Polish", Charset::iso8859_2, "\xA3\xF3\xE6", "\xA3\xF3\xE6"},
        {"Cyrillic", Charset::iso8859_5, "\xBC\xDE\xE1\xDA\xD2\xD0\x8A", "\xBC\xDE\xE1\xDA\xD2\xD0?"},
        {"Greek undefined bytes", Charset::iso8859_7, "\xC1\xAE\xD2\xE1", "\xC1??\xE1"},
        {"GBK pairs", Charset::gbk, "\xD6\xD0\xCE\xC4", "\xD6\xD0\xCE\xC4"},
        {"GBK pair with an ASCII trail", Charset::gbk, "\x81\x40", "\x81\x40"},
        {"GBK last lead lost its trail", Charset::gbk, "\xD6\xD0\xCE", "\xD6\xD0?"},
        {"GBK lead before a non-trail", Charset::gbk, "\xD6\x20\xD6\x7F", "? ??"},
        {"GBK single high bytes", Charset::gbk,
         "\x80\xFF"
         "A",
         "??A"},
        {"GBK controls", Charset::gbk, "\x01\x0D", "??"},
    };
    for (const Case& c : cases) {
        const std::string out = printed(c.set, c.in);
        EXPECT_EQ(out, c.out) << c.what;
        // A byte that cannot be printed is replaced by one "?" and never removed, so the length
        // stays the same.
        EXPECT_EQ(out.size(), c.in.size()) << c.what;
    }
}

TEST(RecordText, FileNamesInTheSet) {
    struct Case {
        const char* what;
        Charset set;
        const char* name;
        std::string out;
    };
    // A name that is valid UTF-8 is converted character by character, so its length may change: C2
    // 85 is one control character and gives a single "?". A name that is not, such as one with a
    // lone FC, is taken as bytes already in the set. A character the set lacks also gives one "?",
    // however many bytes it had.
    const Case cases[] = {
        {"Latin-1 from UTF-8", Charset::iso8859_1, "/tmp/M\xC3\xBCller.db", "/tmp/M\xFCller.db"},
        {"Latin-1 lacks the letter", Charset::iso8859_1,
         "/tmp/\xC5\x81\xC3\xB3"
         "d\xC5\xBA.db",
         "/tmp/?\xF3"
         "d?.db"},
        {"Latin-1 bytes as they are", Charset::iso8859_1, "/tmp/M\xFCller.db", "/tmp/M\xFCller.db"},
        {"controls", Charset::iso8859_1, "a\x1B[31m\xC2\x85", "a?[31m?"},
        {"Polish", Charset::iso8859_2,
         "/tmp/\xC5\x81\xC3\xB3"
         "d\xC5\xBA.db",
         "/tmp/\xA3\xF3"
         "d\xBC.db"},
        {"Russian", Charset::iso8859_5, "\xD0\x9C\xD0\xBE\xD1\x81\xD0\xBA\xD0\xB2\xD0\xB0.db",
         "\xBC\xDE\xE1\xDA\xD2\xD0.db"},
        {"Chinese", Charset::gbk, "\xE4\xB8\xAD\xE6\x96\x87.db", "\xD6\xD0\xCE\xC4.db"},
        {"GBK bytes as they are", Charset::gbk, "\xD6\xD0\xCE\xC4.db", "\xD6\xD0\xCE\xC4.db"},
        {"a Latin letter in GBK", Charset::gbk, "\xC3\xA9", "\xA8\xA6"},
        {"Chinese lacks the sign", Charset::gbk, "\xE2\x82\xAC", "?"},
    };
    for (const Case& c : cases) EXPECT_EQ(outside_text_in_set(c.set, c.name), c.out) << c.what;
    // A null name gives an empty string.
    EXPECT_EQ(outside_text_in_set(Charset::iso8859_1, nullptr), "");
}

}  // namespace
