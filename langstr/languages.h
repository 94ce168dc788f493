// The languages of the text library: each code with the character set of its
// texts and of the names in its databases, and the language slots the codes
// fill. The one list of codes: the build reads the LANGSTR_LANGUAGES lines
// (langstr/CMakeLists.txt), the text compiler and the print library expand
// them.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

// The character sets, X(<name>, "<charmap>"): the charmap is glibc's name of the
// set (its file in /usr/share/i18n/charmaps and its iconv name).
// clang-format off
#define LANGSTR_CHARSETS(X)                                                                \
    X(iso8859_1, "ISO-8859-1") X(iso8859_2, "ISO-8859-2") X(iso8859_16, "ISO-8859-16")     \
    X(iso8859_5, "ISO-8859-5") X(iso8859_7, "ISO-8859-7") X(iso8859_9, "ISO-8859-9")       \
    X(iso8859_13, "ISO-8859-13") X(gbk, "GBK")
// clang-format on

// The language codes (kLanguageCount of them) in the order of their first
// language slot, each with its character set: X(<code>, <charset>, arg),
// arg passed through.
// clang-format off
#define LANGSTR_LANGUAGES(X, arg)                                                               \
    X(brd, iso8859_1, arg) X(usa, iso8859_1, arg) X(fra, iso8859_1, arg) X(gbr, iso8859_1, arg)   \
    X(spa, iso8859_1, arg) X(itl, iso8859_1, arg) X(ndl, iso8859_1, arg) X(por, iso8859_1, arg)   \
    X(fin, iso8859_1, arg) X(tsc, iso8859_2, arg) X(dan, iso8859_1, arg) X(swe, iso8859_1, arg)   \
    X(nor, iso8859_1, arg) X(tur, iso8859_9, arg) X(tlk, iso8859_1, arg) X(pol, iso8859_2, arg)   \
    X(hun, iso8859_2, arg) X(rus, iso8859_5, arg) X(gre, iso8859_7, arg) X(slo, iso8859_2, arg)   \
    X(cro, iso8859_2, arg) X(chn, gbk, arg) X(lit, iso8859_13, arg) X(let, iso8859_13, arg)       \
    X(est, iso8859_13, arg) X(slw, iso8859_2, arg) X(kat, iso8859_1, arg) X(rom, iso8859_16, arg) \
    X(bgr, iso8859_5, arg) X(mkd, iso8859_5, arg) X(src, iso8859_5, arg) X(srl, iso8859_2, arg)
// clang-format on

namespace langstr {

#define LANGSTR_CHARSET_ENUMERATOR(name, charmap) name,
enum class Charset : uint8_t { LANGSTR_CHARSETS(LANGSTR_CHARSET_ENUMERATOR) };
#undef LANGSTR_CHARSET_ENUMERATOR

#define LANGSTR_CHARSET_NAME(name, charmap) charmap,
inline constexpr const char* kCharsetNames[] = {LANGSTR_CHARSETS(LANGSTR_CHARSET_NAME)};
#undef LANGSTR_CHARSET_NAME
inline constexpr size_t kCharsetCount = std::size(kCharsetNames);

// glibc's name of a set ("ISO-8859-2", "GBK").
constexpr const char* charset_name(Charset c) { return kCharsetNames[static_cast<size_t>(c)]; }

struct Language {
    std::string_view code;
    Charset charset;
};

#define LANGSTR_LANGUAGE_ENTRY(code, charset, arg) Language{#code, Charset::charset},
inline constexpr Language kLanguages[] = {LANGSTR_LANGUAGES(LANGSTR_LANGUAGE_ENTRY, _)};
#undef LANGSTR_LANGUAGE_ENTRY
inline constexpr size_t kLanguageCount = std::size(kLanguages);
static_assert(kLanguageCount == 32);  // the one place that states the count

// The code whose tables fill each language slot 0 to 33 (27 and 28 repeat 0
// and 3); a database's language index selects the slot.
inline constexpr size_t kFilledSlots = 34;
inline constexpr std::string_view kSlotCodes[kFilledSlots] = {
    "brd", "usa", "fra", "gbr", "spa", "itl", "ndl", "por", "fin", "tsc",  //  0 to  9
    "dan", "swe", "nor", "tur", "tlk", "pol", "hun", "rus", "gre", "slo",  // 10 to 19
    "cro", "chn", "lit", "let", "est", "slw", "kat", "brd", "gbr", "rom",  // 20 to 29
    "bgr", "mkd", "src", "srl",                                            // 30 to 33
};

// The position of a code in kLanguages; kLanguageCount for none.
constexpr size_t language_number(std::string_view code) {
    for (size_t i = 0; i < kLanguageCount; ++i)
        if (kLanguages[i].code == code) return i;
    return kLanguageCount;
}

constexpr bool every_slot_has_its_language() {
    for (std::string_view code : kSlotCodes)
        if (language_number(code) == kLanguageCount) return false;
    return true;
}
static_assert(every_slot_has_its_language());

// The character set of each language slot, as a table: a print asks it for
// every name it shows.
inline constexpr auto kSlotCharsets = [] {
    std::array<Charset, kFilledSlots> sets{};
    for (size_t slot = 0; slot < kFilledSlots; ++slot)
        sets[slot] = kLanguages[language_number(kSlotCodes[slot])].charset;
    return sets;
}();

// The character set of a language slot; a slot past the filled ones prints
// in slot 0's language, and so in its set.
constexpr Charset slot_charset(size_t slot) { return kSlotCharsets[slot < kFilledSlots ? slot : 0]; }

}  // namespace langstr
