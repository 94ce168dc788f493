// Character set conversions over the tables of langstr_charsets.cpp.
#include "langstr/charset.h"

#include <algorithm>

#include "langstr/utf8.h"

extern "C" {
// Indexed by set, then by byte - 0x80; 0 marks a byte without a character, which is the whole row
// of GBK.
extern const uint16_t langstr_high_bytes[langstr::kCharsetCount][128];
extern const uint16_t langstr_gbk_chars[126 * 191];
// Ordered by code point, which the binary search in encode_char relies on.
extern const LangstrGbkPair langstr_gbk_pairs[];
extern const uint32_t langstr_gbk_pair_count;
}

namespace langstr {

// Reads p[0] unchecked, so n must be at least 1. On a return of 0, cp may be left unwritten.
size_t decode_char(Charset set, const uint8_t* p, size_t n, uint32_t& cp) {
    const uint8_t b = p[0];
    if (b < 0x80) {
        cp = b;
        return 1;
    }
    if (set != Charset::gbk) {
        cp = langstr_high_bytes[static_cast<size_t>(set)][b - 0x80];
        return cp != 0 ? 1 : 0;
    }
    if (n < 2 || !gbk_lead(b) || !gbk_trail(p[1])) return 0;
    // Each lead byte has a row of 191 trails, 0x40 to 0xFE: the pair 0x82 0x41 is at 1 * 191 + 1 =
    // 192.
    cp = langstr_gbk_chars[(b - 0x81) * 191 + (p[1] - 0x40)];
    return cp != 0 ? 2 : 0;
}

bool encode_char(Charset set, uint32_t cp, std::string& out) {
    if (cp < 0x80) {
        out += static_cast<char>(cp);
        return true;
    }
    if (set != Charset::gbk) {
        const uint16_t* high = langstr_high_bytes[static_cast<size_t>(set)];
        for (unsigned i = 0; i < 128; ++i) {
            // cp is at least 0x80 here, so it cannot match the 0 of an undefined byte.
            if (high[i] != cp) continue;
            out += static_cast<char>(0x80 + i);
            return true;
        }
        return false;
    }
    const LangstrGbkPair* end = langstr_gbk_pairs + langstr_gbk_pair_count;
    const LangstrGbkPair* it = std::lower_bound(langstr_gbk_pairs, end, cp,
                                                [](const LangstrGbkPair& e, uint32_t c) { return e.code_point < c; });
    // lower_bound stops at the first code point not below cp, which may be a larger one.
    if (it == end || it->code_point != cp) return false;
    out += static_cast<char>(it->bytes >> 8);
    out += static_cast<char>(it->bytes & 0xFF);
    return true;
}

std::string to_utf8(Charset set, std::string_view bytes) {
    std::string out;
    out.reserve(bytes.size() + bytes.size() / 4);
    const auto* p = reinterpret_cast<const uint8_t*>(bytes.data());
    for (size_t i = 0; i < bytes.size();) {
        uint32_t cp = 0;
        const size_t len = decode_char(set, p + i, bytes.size() - i, cp);
        if (len == 0) {
            // A pair GBK does not assign keeps its two columns.
            const bool pair = set == Charset::gbk && i + 1 < bytes.size() && gbk_lead(p[i]) && gbk_trail(p[i + 1]);
            // A lead byte before '1' (0x31, no trail) gives one '?', and the '1' is then decoded
            // by itself.
            out.append(pair ? 2 : 1, '?');
            i += pair ? 2 : 1;
            continue;
        }
        append_utf8(out, cp);
        i += len;
    }
    return out;
}

}  // namespace langstr
