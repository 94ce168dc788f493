// The language text library: per language code and text kind one exported
// table, named <kind>_<code> (texte_brd ... co_lost_srl), compiled from
// langstr/texts/<code>.tsv by langstr_gen.
//
// Array kinds: an array of NUL-terminated ISO-8859-1 strings indexed by text
// number; <kind>_<code>_size holds its length (largest number used + 1, at
// least 1). Entries without text point to "". String kinds: one string.
#pragma once

#include <cstdint>

// The 32 language codes, in the order of their first language slot.
#define LANGSTR_CODES(X)                                                                      \
    X(brd) X(usa) X(fra) X(gbr) X(spa) X(itl) X(ndl) X(por) X(fin) X(tsc) X(dan) X(swe)      \
    X(nor) X(tur) X(tlk) X(pol) X(hun) X(rus) X(gre) X(slo) X(cro) X(chn) X(lit) X(let)      \
    X(est) X(slw) X(kat) X(rom) X(bgr) X(mkd) X(src) X(srl)

// Kinds indexed by text number, and kinds holding one string.
#define LANGSTR_ARRAY_KINDS(X) X(texte) X(call_texte) X(info_texte) X(day_texts) X(month_texts)
#define LANGSTR_STRING_KINDS(X) X(co_titel_neu) X(co_titel_delta) X(co_lost)

#define LANGSTR_DECLARE_ARRAY(kind, code)        \
    extern const char* const kind##_##code[];    \
    extern const uint32_t kind##_##code##_size;
#define LANGSTR_DECLARE_STRING(kind, code) extern const char* const kind##_##code;

#define LANGSTR_DECLARE_CODE(code)                \
    LANGSTR_DECLARE_ARRAY(texte, code)            \
    LANGSTR_DECLARE_ARRAY(call_texte, code)       \
    LANGSTR_DECLARE_ARRAY(info_texte, code)       \
    LANGSTR_DECLARE_ARRAY(day_texts, code)        \
    LANGSTR_DECLARE_ARRAY(month_texts, code)      \
    LANGSTR_DECLARE_STRING(co_titel_neu, code)    \
    LANGSTR_DECLARE_STRING(co_titel_delta, code)  \
    LANGSTR_DECLARE_STRING(co_lost, code)

extern "C" {
LANGSTR_CODES(LANGSTR_DECLARE_CODE)
}
