// UTF-8: ISO-8859-1 bytes into it, C1 controls of JSON escaped, code points out of it.
#include "cdbio/tools/utf8.h"

#include "langstr/utf8.h"

namespace cdbio {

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

// UTF-8 (already checked by the parser) into code points; a byte that
// starts no character stands for itself.
std::vector<uint32_t> code_points(const std::string& s) {
    std::vector<uint32_t> out;
    for (size_t i = 0; i < s.size();) {
        const langstr::Utf8Char c = langstr::decode_utf8(s, i);
        out.push_back(c.length ? c.cp : static_cast<unsigned char>(s[i]));
        i += c.length ? c.length : 1;
    }
    return out;
}

}  // namespace cdbio
