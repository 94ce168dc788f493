// The language text library: per language code and text kind one exported
// table, named <kind>_<code> (texte_brd ... co_lost_srl), compiled from
// langstr/texts/<code>.tsv by langstr_gen.
//
// Array kinds: NUL-terminated strings in the character set of the language
// (langstr/languages.h), indexed by text number: one block of the texts and
// the offset of each in it (LangstrTexts), so that the tables hold no
// address that a program's start would have to relocate; <kind>_<code>_size
// holds their number (largest number used + 1, at least 1). Entries without
// text are "". String kinds: one string.
#pragma once

#include <cstdint>

#include "langstr/languages.h"

// The language codes of langstr/languages.h: X(code).
#define LANGSTR_CODE_ONLY(code, charset, X) X(code)
#define LANGSTR_CODES(X) LANGSTR_LANGUAGES(LANGSTR_CODE_ONLY, X)

// The eight text kinds, in the order of their kind number (text/text_tables.h):
// X(kind, form, arg), form ARRAY for kinds indexed by text number, STRING
// for kinds holding one string; arg is passed through.
// clang-format off
#define LANGSTR_KINDS(X, arg)                                                      \
    X(co_lost, STRING, arg) X(co_titel_delta, STRING, arg) X(day_texts, ARRAY, arg) \
    X(call_texte, ARRAY, arg) X(month_texts, ARRAY, arg) X(info_texte, ARRAY, arg)  \
    X(texte, ARRAY, arg) X(co_titel_neu, STRING, arg)
// clang-format on

// The texts of an array kind: text n begins at block + offsets[n]; spans[n]
// is the number of its bytes before its first 0 or 0xFF byte, at most 255
// (no spans: to be counted).
struct LangstrTexts {
    const char* block;
    const uint32_t* offsets;
    uint32_t block_size;  // bytes of the block, each text's NUL among them
    const uint8_t* spans = nullptr;
    // Text n, n below the kind's <kind>_<code>_size.
    const char* operator[](uint32_t n) const { return block + offsets[n]; }
};

// clang-format off
#define LANGSTR_DECLARE_ARRAY(kind, code)        \
    extern const LangstrTexts kind##_##code;     \
    extern const uint32_t kind##_##code##_size;
// clang-format on
#define LANGSTR_DECLARE_STRING(kind, code) extern const char* const kind##_##code;
#define LANGSTR_DECLARE_KIND(kind, form, code) LANGSTR_DECLARE_##form(kind, code)
#define LANGSTR_DECLARE_CODE(code) LANGSTR_KINDS(LANGSTR_DECLARE_KIND, code)

extern "C" {
LANGSTR_CODES(LANGSTR_DECLARE_CODE)
}
