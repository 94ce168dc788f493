// Record text and outside text in the character set of the database.
#include "text/record_text.h"

#include <string_view>

#include "langstr/charset.h"
#include "langstr/utf8.h"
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

std::string outside_text_in_set(langstr::Charset set, const char* text) {
    std::string out;
    if (text == nullptr) return out;
    std::string raw;  // a run of bytes that are not UTF-8
    auto flush_raw = [&] {
        printable_record_text(set, reinterpret_cast<uint8_t*>(raw.data()), raw.size());
        out += raw;
        raw.clear();
    };
    const std::string_view s(text);
    for (size_t at = 0; at < s.size();) {
        const langstr::Utf8Char c = langstr::decode_utf8(s, at);
        if (c.length > 1) {
            flush_raw();
            // Control characters print as '?', as in record text.
            const bool control = c.cp >= 0x80 && c.cp < 0xA0;
            if (control || !langstr::encode_char(set, c.cp, out)) out += '?';
            at += c.length;
        } else {
            raw += s[at];
            ++at;
        }
    }
    flush_raw();
    return out;
}
