// Characters taken from a record (names and other record text) as the report
// prints them: by the character set of the database's language.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "langstr/languages.h"

// The character set of the selected database's language.
langstr::Charset database_charset();

// Replaces, in place, every byte of one value that is not part of a
// printable character of the set by '?': one byte in, one byte out, so
// every column stays where it is. In a single-byte set a byte prints where
// the set defines a printable character there (in ISO-8859-1 all but C0,
// DEL and C1). In GBK: printable ASCII, and a lead byte followed within the
// value by a trail byte as that pair; a lead byte without its trail, 0x80,
// 0xFF and control bytes print as '?'.
void printable_record_text(langstr::Charset set, uint8_t* text, size_t n);

// Text from outside the database (a file name) in the set: UTF-8
// characters as their bytes in the set, or '?' where the set lacks them;
// bytes that are not well-formed UTF-8 are taken as bytes of the set
// already and printed by the rule of record text.
std::string outside_text_in_set(langstr::Charset set, const char* text);
