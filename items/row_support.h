// Small helpers shared by the row printers: row numbers, decimal numbers
// and item columns.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <iterator>
#include <type_traits>

#include "dbif/dbif.h"
#include "core/run_state.h"
#include "items/formatters.h"
#include "items/item_printer.h"
#include "items/record_view.h"
#include "core/line.h"

namespace rows {

// The row layout of a section in a table of layouts (each with a member
// section, at most 255 of them, one per section), found by one index made
// at compile time instead of a search on every row; null for a section
// without one.
template <const auto& Table>
const auto* layout_of(uint16_t section) {
    static constexpr auto kIndex = [] {
        size_t ids = 0;
        for (const auto& l : Table) ids = l.section + 1u > ids ? l.section + 1u : ids;
        return ids;
    }();
    static constexpr auto kPlace = [] {
        std::array<uint8_t, kIndex> at{};
        at.fill(0xFF);
        for (size_t i = 0; i < std::size(Table); ++i) {
            if (at[Table[i].section] != 0xFF) throw "a section has two layouts in one table";
            at[Table[i].section] = static_cast<uint8_t>(i);
        }
        return at;
    }();
    static_assert(std::size(Table) < 0xFF);
    using Layout = std::remove_reference_t<decltype(Table[0])>;
    if (section >= kIndex || kPlace[section] == 0xFF) return static_cast<Layout*>(nullptr);
    return &Table[kPlace[section]];
}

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
