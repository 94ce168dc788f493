// The natural forms of the JSON form's records, shared by its export and
// its import: dial strings, names, dates and times as record words, and
// back only where that gives the very same bytes.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "cdbio/tools/builder.h"
#include "langstr/languages.h"

namespace cdbio::json_records {

constexpr uint16_t kNone = 0xFFFF;
constexpr int kVersion = 1;

// Items whose records are word-packed dial strings (two dial codes in the
// low byte of each word, code 15 ends the string), and items whose records
// are names (one character in the low byte of each word). The report's
// item catalogue holds the same items (tests/json_form_test.cpp checks it
// at compile time).
inline constexpr uint16_t kDialItems[] = {5,   6,   44,  56,  96,  106, 107, 125, 129, 161, 246, 247,
                                          268, 269, 373, 389, 392, 404, 409, 417, 514, 556, 557, 1123};
inline constexpr uint16_t kNameItems[] = {55, 73, 103, 108, 110, 145, 309, 310, 311, 349, 350, 355};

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

// Name bytes into words (high byte 0), then 0xFFFF words up to size.
std::optional<Bytes> encode_name(const std::string& bytes, std::optional<size_t> size, std::string& why);

struct Name {
    std::string bytes;  // in the character set of the database's language
    size_t size;
};

std::optional<Name> decode_name(const Bytes& data);

// The character set of the database's language (item 10, byte 0 of its
// record; ISO-8859-1 without one).
langstr::Charset database_set(const DbBuilder& db);

// A name's bytes as UTF-8 when they are printable characters of the set
// that give back the same bytes; otherwise none (the name keeps the words
// form).
std::optional<std::string> name_utf8(langstr::Charset set, const std::string& bytes);
// UTF-8 text of a name in the set; false, with the reason, for a character
// that the set lacks, a control character or one whose bytes hold 0xFF
// (which ends a name).
bool name_in_set(langstr::Charset set, const std::string& utf8, std::string& bytes, std::string& why);

// "dd.mm.yy" or "hh:mm:ss": three numbers of two digits each.
std::optional<std::array<uint16_t, 3>> parse_triple(const std::string& s, char sep);
std::optional<std::string> decode_triple(const Bytes& data, size_t first, char sep);

std::string hex_bytes(const Bytes& b);
int hex_digit(char c);

}  // namespace cdbio::json_records
