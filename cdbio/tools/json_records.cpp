// The natural forms of the JSON form's records and the items that take them.
#include "cdbio/tools/json_records.h"

#include <algorithm>
#include <cstdio>
#include <iterator>

#include "cdbio/tools/json_form.h"
#include "cdbio/tools/utf8.h"
#include "langstr/charset.h"
#include "langstr/utf8.h"

namespace cdbio {

namespace {

constexpr uint16_t kDateItem = 11;      // words 0..2: day, month, year
constexpr uint16_t kTimeItem = 15;      // word 0, then words 1..3: hour, minute, second
constexpr uint16_t kLanguageItem = 10;  // byte 0: the language index

// The characters of dial codes 0 to 14 in the dial form.
constexpr char kDialChars[16] = "0123456789A*#DE";

bool contains(const uint16_t* first, const uint16_t* last, uint16_t v) { return std::find(first, last, v) != last; }

}  // namespace

namespace json_records {

void push_word(Bytes& out, uint16_t w) {
    out.push_back(static_cast<uint8_t>(w & 0xFF));
    out.push_back(static_cast<uint8_t>(w >> 8));
}

uint16_t word_at(const Bytes& b, size_t i) { return static_cast<uint16_t>(b[2 * i] | (b[2 * i + 1] << 8)); }

// The count a record gets when none is given: its number of words.
int default_count(size_t bytes) {
    return std::clamp<int>(static_cast<int>(std::min<size_t>((bytes + 1) / 2, 255)), 1, 255);
}

// Dial codes into words: pairs in low bytes (high byte 0), code 15 after the
// last code, then 0xFFFF words up to size. A string that fills size words
// exactly needs no end code.
std::optional<Bytes> encode_dial(const std::vector<uint8_t>& codes, std::optional<size_t> size, std::string& why) {
    std::vector<uint8_t> nibbles = codes;
    bool full = size && *size * 2 == codes.size();
    if (!full) {
        nibbles.push_back(15);
        if (nibbles.size() % 2) nibbles.push_back(15);
    }
    size_t used = nibbles.size() / 2;
    size_t total = size.value_or(used);
    if (total < used) {
        why = "size " + std::to_string(total) + " is too small for " + std::to_string(codes.size()) +
              " dial codes (needs " + std::to_string(used) + " words)";
        return std::nullopt;
    }
    Bytes out;
    for (size_t i = 0; i < used; ++i) push_word(out, static_cast<uint16_t>(nibbles[2 * i] << 4 | nibbles[2 * i + 1]));
    for (size_t i = used; i < total; ++i) push_word(out, 0xFFFF);
    return out;
}

std::optional<Dial> decode_dial(const Bytes& data) {
    if (data.size() % 2) return std::nullopt;
    size_t n = data.size() / 2;
    std::vector<uint8_t> codes;
    bool ended = false;
    for (size_t i = 0; i < n && !ended; ++i) {
        uint8_t b = data[2 * i];
        for (uint8_t c : {static_cast<uint8_t>(b >> 4), static_cast<uint8_t>(b & 15)}) {
            if (c == 15) {
                ended = true;
                break;
            }
            codes.push_back(c);
        }
    }
    std::string why;
    auto again = encode_dial(codes, n, why);
    if (!again || *again != data) return std::nullopt;
    Dial d{std::string(), n};
    for (uint8_t c : codes) d.text += kDialChars[c];
    return d;
}

size_t default_dial_size(size_t codes) { return (codes + 2) / 2; }

// Name bytes into words (high byte 0), then 0xFFFF words up to size.
std::optional<Bytes> encode_name(const std::string& bytes, std::optional<size_t> size, std::string& why) {
    size_t total = size.value_or(bytes.size() + 1);
    if (total < bytes.size()) {
        why = "size " + std::to_string(total) + " is too small for " + std::to_string(bytes.size()) + " bytes";
        return std::nullopt;
    }
    Bytes out;
    for (unsigned char c : bytes) push_word(out, c);
    for (size_t i = bytes.size(); i < total; ++i) push_word(out, 0xFFFF);
    return out;
}

std::optional<Name> decode_name(const Bytes& data) {
    if (data.size() % 2) return std::nullopt;
    size_t n = data.size() / 2;
    std::string text;
    for (size_t i = 0; i < n; ++i) {
        uint16_t w = word_at(data, i);
        if (w == 0xFFFF) break;
        // A name's characters are bytes; 0xFF would end it in the report.
        if (w >= 0xFF) return std::nullopt;
        text += static_cast<char>(w);
    }
    std::string why;
    auto again = encode_name(text, n, why);
    if (!again || *again != data) return std::nullopt;
    return Name{text, n};
}

namespace {

std::string two_digits(unsigned v) {
    return std::string{static_cast<char>('0' + v / 10), static_cast<char>('0' + v % 10)};
}

}  // namespace

// "dd.mm.yy" or "hh:mm:ss": three numbers of two digits each.
std::optional<std::array<uint16_t, 3>> parse_triple(const std::string& s, char sep) {
    if (s.size() != 8 || s[2] != sep || s[5] != sep) return std::nullopt;
    std::array<uint16_t, 3> v{};
    for (int k = 0; k < 3; ++k) {
        char a = s[3 * k], b = s[3 * k + 1];
        if (a < '0' || a > '9' || b < '0' || b > '9') return std::nullopt;
        v[k] = static_cast<uint16_t>((a - '0') * 10 + (b - '0'));
    }
    return v;
}

std::optional<std::string> decode_triple(const Bytes& data, size_t first, char sep) {
    if (data.size() != 2 * (first + 3)) return std::nullopt;
    std::string s;
    for (size_t i = first; i < first + 3; ++i) {
        uint16_t w = word_at(data, i);
        if (w > 99) return std::nullopt;
        if (i > first) s += sep;
        s += two_digits(w);
    }
    return s;
}


std::string hex_bytes(const Bytes& b) {
    static constexpr char kHex[] = "0123456789abcdef";
    std::string s;
    for (uint8_t v : b) {
        s += kHex[v >> 4];
        s += kHex[v & 15];
    }
    return s;
}

int hex_digit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

langstr::Charset database_set(const DbBuilder& db) {
    auto it = db.records.find(DbBuilder::Key{kLanguageItem, 0, kNone});
    const uint8_t index = it != db.records.end() && !it->second.data.empty() ? it->second.data[0] : 0;
    return langstr::slot_charset(index);
}

namespace {

bool control(uint32_t cp) { return cp < 0x20 || (cp >= 0x7F && cp <= 0x9F); }

std::string code_point_text(uint32_t cp) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "U+%04X", static_cast<unsigned>(cp));
    return buf;
}

}  // namespace

std::optional<std::string> name_utf8(langstr::Charset set, const std::string& bytes) {
    std::string utf8, again;
    const auto* p = reinterpret_cast<const uint8_t*>(bytes.data());
    for (size_t i = 0; i < bytes.size();) {
        uint32_t cp = 0;
        const size_t len = langstr::decode_char(set, p + i, bytes.size() - i, cp);
        if (len == 0 || control(cp) || !langstr::encode_char(set, cp, again)) return std::nullopt;
        langstr::append_utf8(utf8, cp);
        i += len;
    }
    if (again != bytes) return std::nullopt;
    return utf8;
}

bool name_in_set(langstr::Charset set, const std::string& utf8, std::string& bytes, std::string& why) {
    bytes.clear();
    for (uint32_t cp : code_points(utf8)) {
        const size_t before = bytes.size();
        if (control(cp) || !langstr::encode_char(set, cp, bytes) || bytes.find('\xFF', before) != std::string::npos) {
            why = "character " + code_point_text(cp) + " cannot be stored in a name in " + langstr::charset_name(set) +
                  ", the character set of the database's language";
            return false;
        }
    }
    return true;
}

}  // namespace json_records

RecordForm natural_form(uint16_t item) {
    if (contains(std::begin(json_records::kDialItems), std::end(json_records::kDialItems), item))
        return RecordForm::dial;
    if (contains(std::begin(json_records::kNameItems), std::end(json_records::kNameItems), item))
        return RecordForm::name;
    if (item == kDateItem) return RecordForm::date;
    if (item == kTimeItem) return RecordForm::time;
    return RecordForm::words;
}

}  // namespace cdbio
