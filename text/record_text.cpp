// Record text and outside text in the character set of the database.
#include "text/record_text.h"

#include "langstr/charset.h"
#include "dbif/dbif.h"
#include "text/text_tables.h"

langstr::Charset database_charset() { return langstr::slot_charset(language_slot()); }

void printable_record_text(langstr::Charset set, uint8_t* text, size_t n) {
    for (size_t i = 0; i < n; ++i) {
        if (set == langstr::Charset::gbk && langstr::gbk_lead(text[i]) && i + 1 < n &&
            langstr::gbk_trail(text[i + 1])) {
            ++i;
            continue;
        }
        if (!langstr::printable_byte(set, text[i])) text[i] = '?';
    }
}

namespace {

// The length of the UTF-8 sequence that a lead byte starts (0: not a lead).
size_t utf8_length(unsigned c) {
    if (c < 0x80) return 1;
    if (c >= 0xC2 && c <= 0xDF) return 2;
    if (c >= 0xE0 && c <= 0xEF) return 3;
    if (c >= 0xF0 && c <= 0xF4) return 4;
    return 0;
}

}  // namespace

std::string outside_text_in_set(langstr::Charset set, const char* text) {
    std::string out;
    if (text == nullptr) return out;
    std::string raw;  // a run of bytes that are not UTF-8
    auto flush_raw = [&] {
        printable_record_text(set, reinterpret_cast<uint8_t*>(raw.data()), raw.size());
        out += raw;
        raw.clear();
    };
    const auto* p = reinterpret_cast<const unsigned char*>(text);
    while (*p != 0) {
        const size_t len = utf8_length(*p);
        uint32_t cp = len == 2 ? (*p & 0x1Fu) : len == 3 ? (*p & 0x0Fu) : (*p & 0x07u);
        size_t k = 1;  // a NUL ends the continuation bytes as well
        while (k < len && (p[k] & 0xC0) == 0x80) cp = cp << 6 | (p[k++] & 0x3Fu);
        const bool shortest = len == 2 || (len == 3 && cp >= 0x800 && (cp < 0xD800 || cp > 0xDFFF)) ||
                              (len == 4 && cp >= 0x10000 && cp <= 0x10FFFF);
        if (len > 1 && k == len && shortest) {
            flush_raw();
            // Control characters print as '?', as in record text.
            const bool control = cp >= 0x80 && cp < 0xA0;
            if (control || !langstr::encode_char(set, cp, out)) out += '?';
            p += len;
        } else {
            raw += static_cast<char>(*p);
            ++p;
        }
    }
    flush_raw();
    return out;
}
