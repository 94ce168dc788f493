// UTF-8, header-only: the one encoder and the one decoder of the tree, which
// the library, the tools and the text compiler (langstr_gen, which builds
// before the library) share.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace langstr {

// A code point (at most U+10FFFF) as UTF-8, appended.
inline void append_utf8(std::string& out, uint32_t cp) {
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | cp >> 6);
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += static_cast<char>(0xE0 | cp >> 12);
        out += static_cast<char>(0x80 | (cp >> 6 & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | cp >> 18);
        out += static_cast<char>(0x80 | (cp >> 12 & 0x3F));
        out += static_cast<char>(0x80 | (cp >> 6 & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

// A character decoded from UTF-8: its length in bytes (0: no well-formed
// character) and its code point.
struct Utf8Char {
    size_t length = 0;
    uint32_t cp = 0;
};

// The well-formed UTF-8 character that starts at s[at]: no overlong form,
// no surrogate, nothing past U+10FFFF, and not cut off by the end of s.
// Its length is 0 when there is none.
constexpr Utf8Char decode_utf8(std::string_view s, size_t at) {
    const auto byte = [&](size_t k) { return static_cast<uint8_t>(s[at + k]); };
    const uint8_t lead = byte(0);
    const size_t n = lead < 0x80                    ? 1
                     : lead >= 0xC2 && lead <= 0xDF ? 2
                     : lead >= 0xE0 && lead <= 0xEF ? 3
                     : lead >= 0xF0 && lead <= 0xF4 ? 4
                                                    : 0;
    if (n == 0 || s.size() - at < n) return {};
    uint32_t cp = n == 1 ? lead : n == 2 ? lead & 0x1Fu : n == 3 ? lead & 0x0Fu : lead & 0x07u;
    for (size_t k = 1; k < n; ++k) {
        if ((byte(k) & 0xC0) != 0x80) return {};
        cp = cp << 6 | (byte(k) & 0x3Fu);
    }
    if ((n == 3 && (cp < 0x800 || (cp >= 0xD800 && cp <= 0xDFFF))) || (n == 4 && (cp < 0x10000 || cp > 0x10FFFF)))
        return {};
    return {n, cp};
}

// True when all of s is well-formed UTF-8.
constexpr bool valid_utf8(std::string_view s) {
    for (size_t at = 0; at < s.size();) {
        const size_t n = decode_utf8(s, at).length;
        if (n == 0) return false;
        at += n;
    }
    return true;
}

static_assert(decode_utf8("\xC3\xA9", 0).cp == 0xE9 && decode_utf8("\xF0\x9F\x98\x80", 0).cp == 0x1F600);
static_assert(!valid_utf8("\xC0\x80") && !valid_utf8("\xED\xA0\x80") && !valid_utf8("\xF4\x90\x80\x80"));
static_assert(!valid_utf8("\xE2\x82") && valid_utf8("a\xE2\x82\xAC"));

}  // namespace langstr
