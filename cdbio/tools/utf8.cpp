// UTF-8: checking it, and ISO-8859-1 bytes into it.
#include "cdbio/tools/utf8.h"

namespace cdbio {

bool valid_utf8(const std::string& s) {
    for (size_t i = 0; i < s.size();) {
        unsigned char c = static_cast<unsigned char>(s[i]);
        size_t len = c < 0x80                   ? 1
                     : (c >= 0xC2 && c <= 0xDF) ? 2
                     : (c >= 0xE0 && c <= 0xEF) ? 3
                     : (c >= 0xF0 && c <= 0xF4) ? 4
                                                : 0;
        if (len == 0 || i + len > s.size()) return false;
        auto at = [&](size_t k) { return static_cast<unsigned char>(s[i + k]); };
        for (size_t k = 1; k < len; ++k) {
            if ((at(k) & 0xC0) != 0x80) return false;
        }
        if (len == 3 && ((c == 0xE0 && at(1) < 0xA0) || (c == 0xED && at(1) > 0x9F))) return false;
        if (len == 4 && ((c == 0xF0 && at(1) < 0x90) || (c == 0xF4 && at(1) > 0x8F))) return false;
        i += len;
    }
    return true;
}

std::string latin1_to_utf8(const std::string& bytes) {
    std::string out;
    out.reserve(bytes.size() + bytes.size() / 8);
    for (unsigned char c : bytes) {
        if (c < 0x80) {
            out += static_cast<char>(c);
        } else {
            out += static_cast<char>(0xC0 | (c >> 6));
            out += static_cast<char>(0x80 | (c & 0x3F));
        }
    }
    return out;
}

std::string escape_c1(const std::string& json) {
    constexpr char kDigits[] = "0123456789abcdef";
    std::string out;
    out.reserve(json.size());
    for (size_t i = 0; i < json.size(); ++i) {
        const auto c = static_cast<unsigned char>(json[i]);
        // In well-formed UTF-8, C2 always leads a character: C2 80..C2 9F
        // are the C1 controls.
        const auto next = i + 1 < json.size() ? static_cast<unsigned char>(json[i + 1]) : 0;
        if (c == 0xC2 && next >= 0x80 && next <= 0x9F) {
            out += "\\u00";
            out += kDigits[next >> 4];
            out += kDigits[next & 0xF];
            ++i;
        } else {
            out += json[i];
        }
    }
    return out;
}

// UTF-8 (already checked by the parser) into code points.
std::vector<uint32_t> code_points(const std::string& s) {
    std::vector<uint32_t> out;
    for (size_t i = 0; i < s.size();) {
        unsigned char c = static_cast<unsigned char>(s[i]);
        int len = c < 0x80 ? 1 : c < 0xE0 ? 2 : c < 0xF0 ? 3 : 4;
        uint32_t cp = len == 1 ? c : len == 2 ? (c & 0x1F) : len == 3 ? (c & 0x0F) : (c & 0x07);
        for (int k = 1; k < len && i + k < s.size(); ++k) cp = cp << 6 | (static_cast<unsigned char>(s[i + k]) & 0x3F);
        out.push_back(cp);
        i += len;
    }
    return out;
}

}  // namespace cdbio
