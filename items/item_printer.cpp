// The item printer: reads one item of the selected database into a record
// of 16-bit words and appends its value in the format that the catalogue
// (items/catalogue.h) gives the item id, returning the count n that the
// row printers pad their columns by.
#include "items/item_printer.h"

#include <algorithm>
#include <bit>
#include <new>
#include <span>

#include "dbif/dbif.h"
#include "core/run_state.h"
#include "items/catalogue.h"
#include "items/formatters.h"
#include "items/record_view.h"
#include "core/line.h"
#include "langstr/charset.h"
#include "text/primitives.h"
#include "text/record_text.h"

using catalogue::Format;
using catalogue::Other;
using catalogue::Small;
using catalogue::ValueText;
using catalogue::WidthOther;

namespace {

// Caps the words a record can yield: the text and dial buffers below are sized from it, so loops
// over a record stop at this number even when the read count r is larger.
constexpr size_t kRecordWords = 52;

constexpr uint16_t kItemPrefix = 96;
constexpr uint16_t kItemField = 57;
constexpr uint16_t kItemSection8 = 72;
constexpr uint16_t kItemSection11 = 250;
constexpr uint16_t kItemTextByRow = 260;
constexpr size_t kPrefixWords = 4;

uint8_t lo(uint16_t w) { return static_cast<uint8_t>(w & 0xFF); }

// One item read in place: its count and the words of a buffer of
// kRecordWords words (the record, then 0xFFFF).
struct Record {
    RecordView view;
    uint8_t r = 0;  // read count

    static Record of(uint16_t item, uint16_t a, uint16_t b) {
        const RecordView v = RecordView::read(item, a, b, 2 * kRecordWords);
        return Record{v, v.r};
    }
    void read(uint16_t item, uint16_t a, uint16_t b) { *this = of(item, a, b); }
    uint16_t w(size_t i) const { return view.word(i); }
};

// Searches in table order and returns a pointer, so that a missing value (nullptr) stays distinct
// from every text number. The pointer leads into the constant tables and stays valid after the
// call.
const uint16_t* find_text(std::initializer_list<ValueText> texts, uint16_t value) {
    for (const auto& t : texts)
        if (t.value == value) return &t.text;
    return nullptr;
}


// Appends the word-packed dial string of at most m words of rec from word
// first on; returns its length.
size_t put_dial(const Record& rec, size_t first, size_t m) {
    // Each word gives up to two characters from its low byte, so 52 words need 104 places and one
    // more for the closing 0 byte.
    uint8_t chars[2 * kRecordWords + 2];
    const size_t k = format_dial_record(rec.view, first, chars, m);
    put_chars(chars, k);
    return k;
}

[[gnu::always_inline]] inline uint8_t value_text(const catalogue::ValueTextRow& row, uint16_t w0, uint8_t r) {
    const uint16_t* t = find_text(row.texts, w0);
    uint8_t n = r;
    switch (row.other) {
        case Other::text: n = put_text(t ? *t : row.other_text); break;
        case Other::nothing_r: n = t ? put_text(*t) : r; break;
        case Other::nothing_zero: n = t ? put_text(*t) : 0; break;
        case Other::nothing_always_r:
            if (t) put_text(*t);
            break;
        case Other::text_always_r: put_text(t ? *t : row.other_text); break;
    }
    return n;
}

[[gnu::always_inline]] inline uint8_t width_text(const catalogue::WidthTextRow& row, uint16_t w0, uint8_t r) {
    const uint16_t* t = find_text(row.texts, w0);
    if (t) put_text_w(*t, row.width);
    switch (row.other) {
        case WidthOther::nothing_r: return r;
        case WidthOther::blanks:
            if (!t) put_blanks(row.width);
            return row.width;
        case WidthOther::nothing_zero: return t ? row.width : 0;
    }
    return r;
}

// Characters taken from a record, one value of n bytes. Bytes that are not
// a printable character of the database's set print as '?' (a CR or LF in a
// name would end the line early), one byte for one.
uint8_t put_record_text(uint8_t* text, size_t n) {
    printable_record_text(database_charset(), text, n);
    put_chars(text, n);
    return static_cast<uint8_t>(n);
}

// Characters of one per word, from the low bytes, at most r words, up to a
// low byte 0xFF (a word 0xFFFF among them, and the fill past the record).
uint8_t put_name(const Record& rec, bool digits) {
    // The low bytes of the words within the record; past it the fill ends the name.
    const size_t m = std::min<size_t>({rec.r, kRecordWords, (rec.view.size + 1) / 2});
    const uint8_t* low = rec.view.bytes;
    uint8_t text[kRecordWords];
    const langstr::Charset set = database_charset();
    // In a single-byte set each character is judged alone, as it is taken;
    // GBK's pairs are judged once the name is whole.
    const bool single = set != langstr::Charset::gbk;
    size_t n = 0;
    for (; n < m; ++n) {
        uint8_t c = low[2 * n];
        if (c == 0xFF) break;
        if (digits && c < 10) c = static_cast<uint8_t>('0' + c);
        text[n] = !single || langstr::printable_byte(set, c) ? c : uint8_t{'?'};
    }
    if (!single) printable_record_text(set, text, n);
    put_buffer(text, n);
    return static_cast<uint8_t>(n);
}

// The small-number formats of the catalogue (kSmallNumbers): digits of the
// record's first words in fixed forms, with the count each form returns.
[[gnu::always_inline]] inline uint8_t small_number(Small f, const Record& rec) {
    const uint16_t w0 = rec.w(0);
    const uint16_t w1 = rec.w(1);
    const uint8_t r = rec.r;
    switch (f) {
        case Small::plus1_blank:
            if (w0 == 0xFFFF) return 0;
            put_two_digits(lo(w0 + 1), kNoTrail, false);
            return 2;
        case Small::plus1_zero_dash:
            if (w0 == 0xFFFF) return put_char('-'), 1;
            put_two_digits(lo(w0 + 1), kNoTrail, true);
            return 2;
        case Small::zero_dash:
            if (w0 == 0xFFFF) return put_char('-'), 1;
            put_two_digits(lo(w0), kNoTrail, true);
            return 2;
        case Small::pair_zero_dash:
            if (w0 == 0xFFFF) return put_char('-'), 1;
            put_two_digits(lo(w0), kNoTrail, true);
            put_two_digits(lo(w1), kNoTrail, true);
            return 4;
        case Small::zero_r: put_two_digits(lo(w0), kNoTrail, true); return r;
        case Small::unit_dash: put_char(w0 == 0xFFFF ? '-' : units_digit(lo(w0))); return 1;
        case Small::unit_dash_one: put_char(w0 == 0xFFFF || w0 == 1 ? '-' : units_digit(lo(w0))); return 1;
        case Small::unit_plus1_dash: put_char(w0 == 0xFFFF ? '-' : units_digit(lo(w0 + 1))); return r;
        case Small::hundreds:
            if (w0 == 0xFFFF) {
                put_chars(reinterpret_cast<const uint8_t*>("----"), 4);
            } else {
                put_two_digits(lo(w0 / 100), kNoTrail, true);
                put_two_digits(lo(w0 % 100), kNoTrail, true);
            }
            return r;
        case Small::port_hundreds: {
            const uint16_t p = port_number(w0);
            if (p == 0xFFFF) {
                put_chars(reinterpret_cast<const uint8_t*>("----"), 4);
                return 0;
            }
            put_two_digits(lo(p / 100), kNoTrail, true);
            put_two_digits(lo(p % 100), kNoTrail, true);
            return 4;
        }
        case Small::decimal_byte: {
            return put_decimal(w0 & 0xFF);
        }
        case Small::right3_plus1: {
            if (w0 == 0xFFFF) return 0;
            uint8_t digits[kDecimalMax];
            const size_t k = format_decimal(w0 + 1u, digits);
            put_pad(3, static_cast<uint8_t>(k));
            put_chars(digits, std::min<size_t>(k, 3));
            return static_cast<uint8_t>(k);
        }
        case Small::hex_until_f: {
            uint8_t hex[4];
            format_hex(static_cast<uint16_t>(w0 * 256u | w1), hex, 4);
            for (size_t i = 0; i < 3 && hex[i] != 'F'; ++i) put_char(hex[i]);
            return r;
        }
        case Small::unit_text_char: {
            put_char(units_digit(lo(w0)));
            put_blanks(17);
            const uint16_t* t = find_text(catalogue::kItem516Texts, w1);
            if (t)
                put_text_w(*t, 18);
            else
                put_blanks(18);
            if (rec.w(2) != 0x00FF) {
                uint8_t c = lo(rec.w(2));
                put_record_text(&c, 1);
            }
            return r;
        }
    }
    return r;
}

// Items 4 and 78: the sixteen fields of item 57 of set a, two digits each
// or "--", each followed by two blanks; written to out, returns their length.
size_t format_fields(uint16_t a, uint8_t* out) {
    size_t k = 0;
    for (uint16_t s = 0; s < 16; ++s) {
        Record field;
        field.read(kItemField, a, s);
        uint8_t v = field.r != 0 ? lo(field.w(0)) : 0;
        if (field.r == 0) {
            out[k++] = '-';
            out[k++] = '-';
        } else {
            if (v >= 100) out[k++] = static_cast<uint8_t>('0' + v / 100);
            const uint8_t t = v >= 100 ? static_cast<uint8_t>('0' + v / 10 % 10) : tens_digit(v);
            out[k++] = v < 100 && t == '0' ? ' ' : t;
            out[k++] = units_digit(v);
        }
        out[k++] = ' ';
        out[k++] = ' ';
    }
    return k;
}

constexpr uint16_t kKeptFieldSets = 256;

// The fields of set a: a printout shows the same few sets on many rows, so
// a run that keeps its databases as they are formats each set once.
void put_fields(uint16_t a) {
    if (run().remember_language && a < kKeptFieldSets) {
        std::vector<FieldsText>& kept = engine().fields;
        try {
            if (a >= kept.size()) kept.resize(kKeptFieldSets);
        } catch (const std::bad_alloc&) {
            kept.clear();
        }
        if (a < kept.size()) {
            FieldsText& text = kept[a];
            if (text.back() == 0) text.back() = static_cast<uint8_t>(format_fields(a, text.data()) + 1);
            put_chars(text.data(), text.back() - 1u);
            return;
        }
    }
    FieldsText text;
    put_chars(text.data(), format_fields(a, text.data()));
}

// Items 302 and 304: the dial string behind the prefix record of item 96.
uint8_t dial_prefix(const Record& rec) {
    // Word 0 is the first index into item 96 and the dial string proper starts at word 1. A low
    // byte of 0xFF means there is no prefix entry to look up.
    if (lo(rec.w(0)) == 0xFF) return put_char('-'), 1;
    Record prefix;
    // Tries the second indexes 0 to 9 in order and uses the first one whose record exists and does
    // not start with an end code. When none qualifies, nothing is printed, not even the record's
    // own string, and r is returned.
    for (uint16_t s = 0; s <= 9; ++s) {
        prefix.read(kItemPrefix, rec.w(0), s);
        if (prefix.r != 0 && lo(prefix.w(0)) != 0xFF) {
            const size_t k1 = put_dial(prefix, 0, kPrefixWords);
            // Starting at word 1, r words reach one word past the record. That word is fill, whose
            // low byte 0xFF holds the end code, so it adds no character.
            const size_t k2 = put_dial(rec, 1, rec.r);
            return static_cast<uint8_t>(k1 + k2);
        }
    }
    return rec.r;
}

// Item 120: by second index b, two digits, a value text, or a destination
// (a call number, or a "*n", "#2nn", "#3nn", "#9" code by its range).
[[gnu::always_inline]] inline uint8_t item120(const Record& rec, uint16_t b) {
    const uint16_t w0 = rec.w(0);
    if (b == 4) {
        if (w0 == 0xFFFF) return 0;
        put_two_digits(lo(w0), kNoTrail, false);
        return 2;
    }
    if (b == 5) {
        if (w0 == 0xFFFF) return 0;
        if (w0 < 1423) return put_call_number(w0, 6), 6;
        if (w0 >= 1428 && w0 <= 1431) {
            put_char('*');
            put_char(static_cast<uint8_t>('0' + (w0 - 1427)));
            return 2;
        }
        return 0;
    }
    if (b == 6) {
        const uint16_t* t = find_text(catalogue::kItem120b6Texts, w0);
        return t ? put_text(*t) : rec.r;
    }
    if (w0 < 1423) return put_call_number(w0, 6), 6;
    if (w0 >= 1432 && w0 <= 1491) {
        put_char('#');
        put_char('2');
        put_two_digits(lo(w0 - 1431), kNoTrail, true);
        return 4;
    }
    if (w0 >= 1495 && w0 <= 1510) {
        put_char('#');
        put_char('3');
        put_two_digits(lo(w0 - 1494), kNoTrail, true);
        return 4;
    }
    if (w0 == 60000) return put_char('*'), 1;
    if (w0 == 0xFFFE) {
        put_char('#');
        put_char('9');
        return 2;
    }
    return 0;
}

// Item 169: by second index b, the first word + 1 as two digits, or its
// value text in 20 columns.
uint8_t item169(const Record& rec, uint16_t b) {
    const uint16_t w0 = rec.w(0);
    if (b == 0) {
        if (w0 == 0xFFFF)
            put_chars(reinterpret_cast<const uint8_t*>("--"), 2);
        else
            put_two_digits(lo(w0 + 1), kNoTrail, false);
        return 2;
    }
    // Both tables print in 20 columns, blank when the value is unlisted, yet n is the read count
    // and not 20. Value 6 gives text 652 under either index; 13 is listed only for b = 2. Other
    // indexes print nothing.
    if (b == 1 || b == 2) {
        const uint16_t* t = find_text(b == 1 ? catalogue::kItem169b1Texts : catalogue::kItem169b2Texts, w0);
        if (t)
            put_text_w(*t, 20);
        else
            put_blanks(20);
    }
    return rec.r;
}

// Item 212: by first index a, two digits or the record's characters.
uint8_t item212(const Record& rec, uint16_t a) {
    if (a == 0) {
        put_two_digits(lo(rec.w(0)), kNoTrail, true);
        return 2;
    }
    if (a > 3) return rec.r;
    const size_t m = std::min<size_t>(rec.r, kRecordWords);
    uint8_t text[kRecordWords];
    size_t n = 0;
    // Unlike put_name, this also stops at a zero word, so zero-filled records end at their last
    // character.
    for (size_t i = 0; i < m && rec.w(i) != 0xFFFF && rec.w(i) != 0; ++i) text[n++] = lo(rec.w(i));
    return put_record_text(text, n);
}

}  // namespace

uint8_t print_keyed_item(uint16_t item, uint16_t entry) {
    uint8_t key[kKeyBytes];
    return print_keyed_record(item, entry, key, read_keyed_item(item, entry, key));
}

uint8_t print_keyed_record(uint16_t item, uint16_t entry, const uint8_t (&key)[kKeyBytes], uint8_t r) {
    if (test_hooks().item_print != nullptr) test_hooks().item_print(item, entry, kNoIndex);
    if (r == 0) return 0;
    const std::span<const uint8_t> chars = std::span<const uint8_t>(key).subspan(kKeyRecordOffset);

    if (item == 83) {
        if (chars[0] == 0xFF) return r;
        uint8_t out[2 * kKeyBytes + 2];
        const size_t k = format_dial_bytes(chars, out, r);
        put_chars(out, k);
        put_pad(39, static_cast<uint8_t>(k));
        return static_cast<uint8_t>(k);
    }

    // Item 238: a number of at least 3 digits, a blank, then the characters.
    uint8_t digits[kDecimalMax];
    const size_t k = format_decimal(static_cast<uint16_t>(key[0] | key[1] << 8), digits);
    if (k < 3) put_zeros(static_cast<uint8_t>(3 - k));
    put_chars(digits, k);
    put_char(' ');
    if (r == 1 && chars[0] == 0xFF) {
        put_blanks(17);
        return 17;
    }
    const size_t m = std::min<size_t>(r, chars.size());
    uint8_t text[kKeyBytes];
    size_t n = 0;
    for (size_t i = 0; i < m && chars[i] != 0xFF; ++i) text[n++] = chars[i];
    return put_record_text(text, n);
}

uint8_t read_keyed_item(uint16_t item, uint16_t entry, uint8_t (&record)[kKeyBytes]) {
    // The record keyed by the entry and the mark, where it lies: its bytes
    // cut to the buffer, 0xFF after them (all 0xFF when there is none).
    const DbRecord found = db_record(item, entry, kSearchKeyMark);
    const size_t n = found.bytes != nullptr ? std::min<size_t>(found.size, sizeof record) : 0;
    std::copy_n(found.bytes, n, record);
    std::fill(record + n, std::end(record), uint8_t{0xFF});
    return found.count;
}

namespace {

// The value of item (a, b), as print_item appends it; inline into
// print_item and into the loop of print_items.
// formatted_value is the part after the checks that print_items makes once
// for a column: no test hook, not a keyed item, inside a value-text scope,
// the item's catalogue entry given (null: looked up here).
[[gnu::always_inline]] inline uint8_t formatted_value(uint16_t item, const catalogue::Entry* given, uint16_t a,
                                                      uint16_t b) {
    const Record rec = Record::of(item, a, b);
    const uint8_t r = rec.r;
    if (r == 0) return 0;
    const uint16_t w0 = rec.w(0);
    const catalogue::Entry e = given != nullptr ? *given : catalogue::entry_of(item);

    switch (e.format) {
        case Format::unlisted: return r;
        case Format::value_text: return value_text(catalogue::kValueTexts[e.row], w0, r);
        case Format::width_text: return width_text(catalogue::kWidthTexts[e.row], w0, r);
        case Format::small_number: return small_number(catalogue::kSmallNumbers[e.row].format, rec);
        case Format::dial_string: return static_cast<uint8_t>(put_dial(rec, 0, r));
        case Format::dial_string4: return static_cast<uint8_t>(put_dial(rec, 0, kPrefixWords));
        case Format::dial_prefix: return dial_prefix(rec);
        case Format::name: return put_name(rec, false);
        case Format::name_digits: return put_name(rec, true);
        case Format::call_number:
            if (w0 == 0xFFFF)
                put_chars(reinterpret_cast<const uint8_t*>("------"), 6);
            else
                put_call_number(w0, 6);
            return 6;
        case Format::call_number_r: put_call_number(w0, 6); return r;
        case Format::date: put_date(lo(w0), lo(rec.w(1)), lo(rec.w(2))); return r;
        case Format::time: put_time(lo(rec.w(1)), lo(rec.w(2)), lo(rec.w(3))); return r;
        case Format::section_value: put_section_value(); return r;
        case Format::dial_key:
        case Format::number_key: return r;  // not reached: print_keyed_item
        case Format::fields57: put_fields(w0); return r;
        case Format::item24:
            if (const uint16_t* t = find_text(catalogue::kItem24Texts, w0)) return put_text(*t);
            if (w0 == 1) return print_item(kItemTextByRow, cursor().row, kNoIndex);
            return r;
        case Format::item512: {
            // The word at the position of the row; positions past the buffer are unassigned.
            const uint8_t pos = lo(cursor().row);
            const uint16_t v = pos < kRecordWords ? rec.w(pos) : 0xFFFF;
            const uint16_t* t = find_text(catalogue::kItem512Texts, v);
            return t ? put_text(*t) : 0;
        }
        case Format::item660: {
            put_text_w(580, 12);
            put_number(static_cast<uint16_t>(a + 1), 3, 3);
            put_blanks(3);
            if (const uint16_t* t = find_text(catalogue::kItem660Texts, w0)) put_text(*t);
            return r;
        }
        case Format::item669:
            put_number(static_cast<uint16_t>(a + 1), 40, 3);
            for (uint16_t v : {w0, rec.w(1)}) {
                if (v == 0xFFFF) {
                    put_char('-');
                    put_blanks(39);
                } else {
                    put_number(v, 40, 3);
                }
            }
            return r;
        case Format::item120: return item120(rec, b);
        case Format::item121:
            if (b == 255) {
                const uint16_t* t = find_text(catalogue::kItem121b255Texts, w0);
                return t ? put_text(*t) : r;
            }
            if (w0 == 0xFFFF) return 0;
            put_call_number(w0, 6);
            return 6;
        case Format::item169: return item169(rec, b);
        case Format::item212: return item212(rec, a);
    }
    return r;
}

// Items 83 and 238 need their entry (print_keyed_item): 0 here.
constexpr bool is_keyed(uint16_t item) { return item == 83 || item == 238; }

[[gnu::always_inline]] inline uint8_t item_value(uint16_t item, uint16_t a, uint16_t b) {
    if (test_hooks().item_print != nullptr) test_hooks().item_print(item, a, b);
    if (is_keyed(item)) return 0;
    const ValueTextScope value_texts;
    return formatted_value(item, nullptr, a, b);
}

}  // namespace

uint8_t print_item(uint16_t item, uint16_t a, uint16_t b) { return item_value(item, a, b); }

void print_items(uint16_t item, uint16_t a, uint16_t b, uint16_t count, const ItemColumn& c) {
    // The checks of print_item and the item's format, taken once for the
    // column; with a test hook or a keyed item each value is print_item's.
    const bool each = test_hooks().item_print != nullptr || is_keyed(item);
    const catalogue::Entry e = catalogue::entry_of(item);
    const ValueTextScope value_texts;
    for (uint16_t k = 0; k < count; ++k) {
        const uint16_t bk = b == kNoIndex ? kNoIndex : static_cast<uint16_t>(b + k);
        uint8_t n = each ? print_item(item, a, bk) : formatted_value(item, &e, a, bk);
        if (c.absent_dashes && n == 0) {
            put_dash_fill(c.dashes, 0);
            n = c.dashes;
        } else if (c.dash_fill) {
            put_dash_fill(c.dashes, n);
        }
        put_pad(c.width, n);
        put_blanks(c.gap);
    }
}

// Section 8 reads item 72 and section 11 item 250, both at the cursor's row; in other sections
// nothing is read or printed. A value of 0 is left out like an absent record.
void put_section_value() {
    const uint16_t s = current_section();
    uint16_t item;
    if (s == 8)
        item = kItemSection8;
    else if (s == 11)
        item = kItemSection11;
    else
        return;
    Record rec;
    rec.read(item, cursor().row, kNoIndex);
    if (rec.r == 0 || rec.w(0) == 0) return;
    put_decimal(rec.w(0));
}
