// Small helpers shared by the row printers: row numbers, decimal numbers
// and item columns.
#pragma once

#include <cstddef>
#include <cstdint>

#include "dbif/dbif.h"
#include "core/run_state.h"
#include "items/formatters.h"
#include "items/item_printer.h"
#include "items/record_view.h"
#include "core/line.h"

namespace rows {

// A two-digit row number: a leading zero, or a blank in its place. Numbers
// from 100 on keep all their digits.
inline void put_row_number(uint32_t v, bool keep_zero) {
    if (v < 100)
        put_two_digits(static_cast<uint8_t>(v), kNoTrail, keep_zero);
    else
        put_decimal(v);
}

// The last decimal digit of v.
inline void put_last_digit(uint32_t v) { put_char(static_cast<uint8_t>('0' + v % 10)); }

// v in decimal, left-aligned in w columns.
inline void put_decimal_left(uint32_t v, uint8_t w) { put_pad(w, put_decimal(v)); }

// v in decimal, right-aligned in w columns.
inline void put_decimal_right(uint32_t v, uint8_t w) {
    uint8_t digits[kDecimalMax];
    const size_t k = format_decimal(v, digits);
    put_pad(w, static_cast<uint8_t>(k));
    put_chars(digits, k);
}

// n '-' characters.
inline void put_dashes(uint8_t n) { put_dash_fill(n, 0); }

// item (a, b) padded to w.
inline void item_padded(uint16_t item, uint16_t a, uint16_t b, uint8_t w) { put_pad(w, print_item(item, a, b)); }

// item (a, b) dash-filled to d, then padded to w (the dashes count as part of
// the value).
inline void item_dashed_padded(uint16_t item, uint16_t a, uint16_t b, uint8_t d, uint8_t w) {
    uint8_t n = print_item(item, a, b);
    put_dash_fill(d, n);
    put_pad(w, n < d ? d : n);
}

// Reads the first word of an item; false when the item is absent.
inline bool read_word(uint16_t item, uint16_t a, uint16_t b, uint16_t& w) {
    const RecordView rec = RecordView::read(item, a, b, 4);
    if (rec.r == 0) return false;
    w = rec.word(0);
    return true;
}

}  // namespace rows
