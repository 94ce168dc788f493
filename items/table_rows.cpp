// Numbered table rows: the row index is the entry number, and a row shows
// that number and a fixed list of the entry's items. These printers print
// every row and end on the row they were given.
#include "items/row_printers.h"
#include "items/row_support.h"

namespace {

constexpr uint16_t N = kNoIndex;

// What a column of a numbered table row shows, for the row index row; the
// entry's number is row + 1.
enum class Show : uint8_t {
    number,       // row + 1 as two digits (leading zero, or blank), then width blanks
    number_left,  // row + 1 in decimal, left-aligned in width columns
    blanks,       // width blanks
    item,         // item (row, b) .. (row, b + count - 1), each padded to width
    fixed_item,   // item (none, none), the same on every row, padded to width
    or_dashes,    // item (row, b) .., each or dashes '-' when absent, padded to width
    dashed,       // item (row, b), dash-filled to dashes, padded to width
    dashed_gap,   // item (row, b) .., each dash-filled to dashes, then one blank
};

// One column: what it shows, the item and its second index (N: none), how
// many second indexes from b on, the width it is padded to (0: none), the
// dash fill, and for number columns whether the leading zero is kept.
struct Column {
    Show show;
    uint16_t item = 0;
    uint16_t b = N;
    uint8_t count = 1;
    uint8_t width = 0;
    uint8_t dashes = 0;
    bool zero = true;
};

// The notation of the layout tables.
constexpr Column number(uint8_t blanks) { return {Show::number, 0, N, 1, blanks}; }
constexpr Column number_blank(uint8_t blanks) { return {Show::number, 0, N, 1, blanks, 0, false}; }
constexpr Column number_left(uint8_t w) { return {Show::number_left, 0, N, 1, w}; }
constexpr Column blanks(uint8_t w) { return {Show::blanks, 0, N, 1, w}; }
constexpr Column item(uint16_t i, uint8_t w = 0) { return {Show::item, i, N, 1, w}; }
constexpr Column item_b(uint16_t i, uint16_t b, uint8_t w = 0) { return {Show::item, i, b, 1, w}; }
constexpr Column items_b(uint16_t i, uint16_t b, uint8_t count, uint8_t w) { return {Show::item, i, b, count, w}; }
constexpr Column fixed_item(uint16_t i) { return {Show::fixed_item, i}; }
constexpr Column or_dashes(uint16_t i, uint16_t b, uint8_t count, uint8_t d, uint8_t w) {
    return {Show::or_dashes, i, b, count, w, d};
}
constexpr Column dashed(uint16_t i, uint8_t d, uint8_t w) { return {Show::dashed, i, N, 1, w, d}; }
constexpr Column dashed_gap(uint16_t i, uint8_t count, uint8_t d) { return {Show::dashed_gap, i, 0, count, 0, d}; }

struct TableLayout {
    uint16_t section;
    std::initializer_list<Column> columns;
};

// print_table_row (16-row tables).
constexpr TableLayout kTableLayouts[] = {
    // section, columns
    {8, {number(3), item(72)}},
    {11, {number(3), item(250)}},
    {26, {number(3), item(375)}},
    {128, {number(3), item_b(169, 0, 20), item(45), or_dashes(103, N, 1, 19, 20)}},
    {131, {number(3), item(134), item(265), item(266)}},
    {138, {number(3), blanks(7), item(98, 13)}},
    {166, {number(3), dashed(309, 7, 19), dashed(310, 6, 19), dashed(311, 6, 19)}},
    {168, {number(3), item(312, 19)}},
    {190, {number(3), item_b(169, 1), item_b(169, 2)}},
    {249, {number(3), dashed_gap(96, 10, 5)}},
    {251, {number(3), item(129)}},
};

// print_short_table_row (4-row tables).
constexpr TableLayout kShortTableLayouts[] = {
    // section, columns
    {256, {number(5), item(30, 20), item(18, 20)}},
    {259, {number(5), item(24, 20), item(228, 20)}},
};

// print_subvalue_row: the sub-values of item 120.
constexpr TableLayout kSubvalueLayouts[] = {
    // section, columns
    {103, {number(8), or_dashes(120, 0, 4, 6, 7)}},
    {110, {number(8), blanks(8), item_b(120, 4, 12), item_b(120, 5, 20), item_b(120, 6)}},
};

// print_numbered_list_row.
constexpr TableLayout kNumberedListLayouts[] = {
    // section, columns
    {350, {number_left(6), item(349, 17), item(350, 41), item(351)}},
    {352, {number_blank(8), items_b(352, 0, 8, 6)}},
    {354, {number_blank(8), items_b(353, 0, 8, 6)}},
    {358, {number_left(8), items_b(344, 0, 16, 4)}},
    {360, {number_left(8), items_b(345, 0, 16, 4)}},
    {362, {number_left(8), items_b(346, 0, 16, 4)}},
    {364, {number_left(8), items_b(347, 0, 16, 4)}},
    {366, {number_left(8), items_b(348, 0, 16, 4)}},
    {369, {number_left(6), item(355, 30), item(342)}},
};

// print_block_row.
constexpr TableLayout kBlockLayouts[] = {
    // section, columns
    {372, {number(8), item(539, 20), item(389, 20), item(426, 20)}},
    {373, {fixed_item(442), fixed_item(445), fixed_item(443), fixed_item(444)}},
};

// What a column of an upper entry row shows. The row's entry is row + 620;
// section 94 shows the entries from 620 on in pairs of rows, an entry's
// call number on its even row and its 20 values of item 121 ten per row.
enum class UpperShow : uint8_t {
    call_number,  // the entry's call number in 6 columns, a blank
    pair_call,    // on an even row the pair's call number and a blank, else 7 blanks
    pair_values,  // the row's ten values of item 121 (pair entry, s), each or 6 dashes, and a blank
    item,         // item (entry, b) padded to width
    dashed_item,  // item (entry, none) dash-filled to width
};

struct UpperColumn {
    UpperShow show;
    uint16_t item = 0;
    uint16_t b = N;
    uint8_t width = 0;
};

struct UpperLayout {
    uint16_t section;
    std::initializer_list<UpperColumn> columns;
};

// print_upper_entry_row.
constexpr UpperLayout kUpperEntryLayouts[] = {
    // section, columns
    {84, {{UpperShow::call_number}, {UpperShow::dashed_item, 1123, N, 12}}},
    {94, {{UpperShow::pair_call}, {UpperShow::pair_values, 121}}},
    {97, {{UpperShow::call_number}, {UpperShow::item, 121, 255, 20}, {UpperShow::item, 55, N, 17}}},
};

constexpr uint16_t kUpperEntryBase = 620;

// Column c of the row r.
void print_column(const Column& c, uint16_t r) {
    const uint32_t number = r + 1u;
    switch (c.show) {
        case Show::number:
            rows::put_row_number(number, c.zero);
            put_blanks(c.width);
            break;
        case Show::number_left: rows::put_decimal_left(number, c.width); break;
        case Show::blanks: put_blanks(c.width); break;
        case Show::fixed_item: rows::item_padded(c.item, N, N, c.width); break;
        case Show::dashed: rows::item_dashed_padded(c.item, r, c.b, c.dashes, c.width); break;
        case Show::item: print_items(c.item, r, c.b, c.count, {c.width}); break;
        case Show::or_dashes: print_items(c.item, r, c.b, c.count, {c.width, c.dashes, true}); break;
        case Show::dashed_gap: print_items(c.item, r, c.b, c.count, {0, c.dashes, false, true, 1}); break;
    }
}

template <const auto& Table>
uint16_t print_layout(const RowContext& ctx) {
    if (const TableLayout* l = rows::layout_of<Table>(ctx.section))
        for (const Column& c : l->columns) print_column(c, ctx.row);
    return ctx.row;
}

}  // namespace

uint16_t print_table_row(const RowContext& c) { return print_layout<kTableLayouts>(c); }
uint16_t print_short_table_row(const RowContext& c) { return print_layout<kShortTableLayouts>(c); }
uint16_t print_subvalue_row(const RowContext& c) { return print_layout<kSubvalueLayouts>(c); }
uint16_t print_numbered_list_row(const RowContext& c) { return print_layout<kNumberedListLayouts>(c); }
uint16_t print_block_row(const RowContext& c) { return print_layout<kBlockLayouts>(c); }

namespace {

void print_upper_column(const UpperColumn& c, uint16_t r) {
    const uint16_t e = static_cast<uint16_t>(r + kUpperEntryBase);
    const uint16_t pair = static_cast<uint16_t>(r / 2 + kUpperEntryBase);
    const bool odd = r % 2 != 0;
    switch (c.show) {
        case UpperShow::call_number:
            put_call_number(e, 6);
            put_blanks(1);
            break;
        case UpperShow::pair_call:
            if (odd) {
                put_blanks(7);
            } else {
                put_call_number(pair, 6);
                put_blanks(1);
            }
            break;
        case UpperShow::pair_values: print_items(c.item, pair, odd ? 10 : 0, 10, {0, 6, true, false, 1}); break;
        case UpperShow::item: rows::item_padded(c.item, e, c.b, c.width); break;
        case UpperShow::dashed_item: put_dash_fill(c.width, print_item(c.item, e, N)); break;
    }
}

}  // namespace

uint16_t print_upper_entry_row(const RowContext& ctx) {
    if (const UpperLayout* l = rows::layout_of<kUpperEntryLayouts>(ctx.section))
        for (const UpperColumn& c : l->columns) print_upper_column(c, ctx.row);
    return ctx.row;
}

uint16_t print_item_group_row(const RowContext& ctx) {
    const uint16_t r = ctx.row;
    rows::put_row_number(r + 1u, true);
    put_blanks(2);
    print_item(141, r, N);
    rows::item_padded(144, r, N, 20);
    rows::item_padded(143, r, N, 7);
    print_item(145, r, N);
    return r;
}
