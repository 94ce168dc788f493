// The character sets of the languages (langstr/languages.h): which bytes
// print as characters, and conversions between a set and Unicode, from
// tables that the text compiler takes from glibc's charmaps.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "langstr/languages.h"

extern "C" {
struct LangstrGbkPair {
    uint16_t code_point;
    uint16_t bytes;  // lead byte << 8 | trail byte
};
// Bit b % 8 of byte b / 8: byte b is printable in the set.
extern const uint8_t langstr_printable_bytes[langstr::kCharsetCount][32];
}

namespace langstr {

// GBK's two-byte characters: a lead byte, then a trail byte.
constexpr bool gbk_lead(uint8_t b) { return b >= 0x81 && b <= 0xFE; }
constexpr bool gbk_trail(uint8_t b) { return (b >= 0x40 && b <= 0x7E) || (b >= 0x80 && b <= 0xFE); }

// Whether a single byte is a printable character of the set (not a control,
// not a byte the set leaves undefined). In GBK: the printable ASCII bytes.
// Asked for every byte of record text, so inline.
inline bool printable_byte(Charset set, uint8_t b) {
    return (langstr_printable_bytes[static_cast<size_t>(set)][b / 8] >> (b % 8) & 1) != 0;
}

// The character of the set that starts at p (n bytes, n > 0): its length,
// and its code point in cp; 0 when the bytes there are not a character of
// the set (a GBK lead byte without its trail, a pair GBK does not assign,
// an undefined byte).
size_t decode_char(Charset set, const uint8_t* p, size_t n, uint32_t& cp);

// Appends the bytes of code point cp in the set; false when the set lacks
// it (and for GBK's single byte 0x80).
bool encode_char(Charset set, uint32_t cp, std::string& out);

// Text of the set as UTF-8, for people: a byte that is not part of a
// character of the set as '?', one for each.
std::string to_utf8(Charset set, std::string_view bytes);

}  // namespace langstr
