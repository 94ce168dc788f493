// The natural forms of the JSON form's records, shared by its export and
// its import: dial strings, names, dates and times as record words, and
// back only where that gives the very same bytes.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace cdbio::json_records {

constexpr uint16_t kNone = 0xFFFF;
constexpr int kVersion = 1;

using Bytes = std::vector<uint8_t>;

void push_word(Bytes& out, uint16_t w);
uint16_t word_at(const Bytes& b, size_t i);

// The count a record gets when none is given: its number of words.
int default_count(size_t bytes);

// Dial codes into words: pairs in low bytes (high byte 0), code 15 after the
// last code, then 0xFFFF words up to size. A string that fills size words
// exactly needs no end code.
std::optional<Bytes> encode_dial(const std::vector<uint8_t>& codes, std::optional<size_t> size, std::string& why);

struct Dial {
    std::string text;
    size_t size;
};

std::optional<Dial> decode_dial(const Bytes& data);
size_t default_dial_size(size_t codes);

// Characters a name may hold in the name form (printable ISO-8859-1).
bool name_char(unsigned c);

// Name characters into words (high byte 0), then 0xFFFF words up to size.
std::optional<Bytes> encode_name(const std::string& latin1, std::optional<size_t> size, std::string& why);

struct Name {
    std::string latin1;
    size_t size;
};

std::optional<Name> decode_name(const Bytes& data);

// "dd.mm.yy" or "hh:mm:ss": three numbers of two digits each.
std::optional<std::array<uint16_t, 3>> parse_triple(const std::string& s, char sep);
std::optional<std::string> decode_triple(const Bytes& data, size_t first, char sep);

std::string hex_bytes(const Bytes& b);
int hex_digit(char c);

}  // namespace cdbio::json_records
