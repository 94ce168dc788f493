// The character sets of the languages against glibc's iconv, and the rules
// by which their bytes print and read.
#include <gtest/gtest.h>
#include <iconv.h>

#include <cstdint>
#include <string>

#include "cdbio/tools/utf8.h"
#include "langstr/charset.h"
#include "langstr/utf8.h"

namespace {

using langstr::Charset;

// The code point of bytes in a set by iconv, 0 when iconv refuses them.
uint32_t iconv_char(iconv_t cd, const std::string& bytes) {
    char in[4], out[8];
    bytes.copy(in, bytes.size());
    char* ip = in;
    char* op = out;
    size_t il = bytes.size(), ol = sizeof out;
    iconv(cd, nullptr, nullptr, nullptr, nullptr);
    if (iconv(cd, &ip, &il, &op, &ol) == static_cast<size_t>(-1) || il != 0 || op - out != 4) return 0;
    const auto* u = reinterpret_cast<const uint8_t*>(out);
    return static_cast<uint32_t>(u[0] | u[1] << 8 | u[2] << 16 | u[3] << 24);
}

// Every byte of each single-byte set and every pair of GBK decodes as iconv
// reads it, and every character encodes back to its bytes.
TEST(Charset, AgreesWithIconv) {
    for (size_t c = 0; c < langstr::kCharsetCount; ++c) {
        const auto set = static_cast<Charset>(c);
        iconv_t cd = iconv_open("UTF-32LE", langstr::charset_name(set));
        ASSERT_NE(cd, reinterpret_cast<iconv_t>(-1)) << langstr::charset_name(set);
        size_t characters = 0;
        auto check = [&](const std::string& bytes) {
            uint32_t mine = 0;
            const auto* p = reinterpret_cast<const uint8_t*>(bytes.data());
            const size_t len = langstr::decode_char(set, p, bytes.size(), mine);
            uint32_t theirs = iconv_char(cd, bytes);
            // GBK's single byte 0x80 is not used.
            if (set == Charset::gbk && bytes == "\x80") theirs = 0;
            ASSERT_EQ(len == bytes.size() ? mine : 0, theirs)
                << langstr::charset_name(set) << " " << std::hex << int(p[0]) << " "
                << (bytes.size() > 1 ? int(p[1]) : -1);
            if (theirs == 0) return;
            ++characters;
            std::string back;
            ASSERT_TRUE(langstr::encode_char(set, theirs, back)) << std::hex << theirs;
            EXPECT_EQ(back, bytes) << langstr::charset_name(set) << " U+" << std::hex << theirs;
        };
        for (unsigned b = 0; b <= 0xFF; ++b) {
            if (set == Charset::gbk && langstr::gbk_lead(static_cast<uint8_t>(b))) {
                for (unsigned t = 0x40; t <= 0xFE; ++t)
                    if (langstr::gbk_trail(static_cast<uint8_t>(t)))
                        check({static_cast<char>(b), static_cast<char>(t)});
            } else {
                check(std::string(1, static_cast<char>(b)));
            }
        }
        iconv_close(cd);
        EXPECT_GE(characters, set == Charset::gbk ? 21000u : 250u) << langstr::charset_name(set);
    }
}

TEST(Charset, PrintableBytes) {
    struct Case {
        Charset set;
        uint8_t byte;
        bool printable;
    };
    const Case cases[] = {
        {Charset::iso8859_1, 0x1F, false}, {Charset::iso8859_1, 0x20, true},  {Charset::iso8859_1, 0x7F, false},
        {Charset::iso8859_1, 0x85, false}, {Charset::iso8859_1, 0xA0, true},  {Charset::iso8859_1, 0xFF, true},
        {Charset::iso8859_5, 0xFF, true},  {Charset::iso8859_7, 0xAE, false}, {Charset::iso8859_7, 0xD2, false},
        {Charset::iso8859_7, 0xFF, false}, {Charset::iso8859_7, 0xE1, true},  {Charset::gbk, 'A', true},
        {Charset::gbk, 0x80, false},       {Charset::gbk, 0xB0, false},       {Charset::gbk, 0xFF, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(langstr::printable_byte(c.set, c.byte), c.printable)
            << langstr::charset_name(c.set) << " " << int(c.byte);
    // Latin-1: everything but C0, DEL and C1, as record text always printed.
    for (unsigned b = 0; b <= 0xFF; ++b)
        EXPECT_EQ(langstr::printable_byte(Charset::iso8859_1, static_cast<uint8_t>(b)),
                  b >= 0x20 && (b < 0x7F || b >= 0xA0))
            << b;
}

TEST(Charset, ToUtf8) {
    std::string all;
    for (unsigned b = 0; b <= 0xFF; ++b) all += static_cast<char>(b);
    EXPECT_EQ(langstr::to_utf8(Charset::iso8859_1, all), cdbio::latin1_to_utf8(all));
    struct Case {
        Charset set;
        std::string bytes, utf8;
    };
    const Case cases[] = {
        {Charset::iso8859_2, "\xA3\xF3\xE6", "\xC5\x81\xC3\xB3\xC4\x87"},  // Łóć
        {Charset::iso8859_5, "\xBC\xDE\xE1\xDA\xD2\xD0", "Москва"},
        {Charset::iso8859_7, "\xC1\xAE", "\xCE\x91?"},                   // undefined byte
        {Charset::gbk, "\xD6\xD0\xCE\xC4", "\xE4\xB8\xAD\xE6\x96\x87"},  // 中文
        {Charset::gbk, "A\xD6\xD0\xCE", "A\xE4\xB8\xAD?"},               // a lead byte without its trail
        {Charset::gbk, "\xA2\x40x", "??x"},                              // a pair GBK leaves unassigned
        {Charset::gbk, "\x80\xFF", "??"},
    };
    for (const Case& c : cases) EXPECT_EQ(langstr::to_utf8(c.set, c.bytes), c.utf8) << langstr::charset_name(c.set);
}

// The encoder that the library and the text compiler share, at the
// boundaries of each length.
TEST(Charset, AppendUtf8) {
    const std::pair<uint32_t, std::string> cases[] = {
        {0x00, std::string(1, '\0')},
        {0x7F, "\x7F"},
        {0x80, "\xC2\x80"},
        {0xFC, "\xC3\xBC"},
        {0x7FF, "\xDF\xBF"},
        {0x800, "\xE0\xA0\x80"},
        {0x20AC, "\xE2\x82\xAC"},
        {0xFFFF, "\xEF\xBF\xBF"},
        {0x10000, "\xF0\x90\x80\x80"},
        {0x10FFFF, "\xF4\x8F\xBF\xBF"},
    };
    std::string all;
    for (const auto& [cp, utf8] : cases) {
        std::string out = "x";
        langstr::append_utf8(out, cp);
        EXPECT_EQ(out, "x" + utf8) << std::hex << cp;
        all += utf8;
    }
    EXPECT_TRUE(langstr::valid_utf8(all));
}

}  // namespace
