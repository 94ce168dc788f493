// Numbered table rows: the row index is the entry number, and a row shows
// that number and a fixed list of the entry's items. These printers print
// every row and never move the cursor.
#include "items/row_printers.h"
#include "items/row_support.h"

using rows::Layout;
using rows::row;

namespace {

constexpr uint16_t N = kNoIndex;

// Column kinds of print_table_row (16-row tables).
constexpr Layout kTableLayouts[] = {
    {8, {0, 16}},         {11, {0, 17}},    {26, {0, 18}},       {128, {0, 3, 2, 6}},
    {131, {0, 1, 10, 11}}, {138, {0, 4}},    {166, {0, 12, 13, 14}}, {168, {0, 15}},
    {190, {0, 8, 9}},     {249, {0, 7}},    {251, {0, 5}},
};

// Column kinds of print_short_table_row (4-row tables).
constexpr Layout kShortTableLayouts[] = {
    {256, {0, 1, 2}},
    {259, {0, 3, 4}},
};

// Column kinds of print_subvalue_row (sub-values of item 120).
constexpr Layout kSubvalueLayouts[] = {
    {103, {0, 1}},
    {110, {0, 2, 3}},
};

// Column kinds of print_upper_entry_row (entries from 620 on).
constexpr Layout kUpperEntryLayouts[] = {
    {84, {0, 5}},
    {94, {1, 2}},
    {97, {0, 3, 4}},
};

// Column kinds of print_numbered_list_row.
constexpr Layout kNumberedListLayouts[] = {
    {350, {1, 2, 3, 4}}, {352, {5, 6}},  {354, {5, 7}},  {358, {8, 9}},      {360, {8, 10}},
    {362, {8, 11}},      {364, {8, 12}}, {366, {8, 13}}, {369, {1, 14, 15}},
};

// Column kinds of print_block_row.
constexpr Layout kBlockLayouts[] = {
    {372, {0, 1, 2, 3}},
    {373, {4, 5, 6, 7}},
};

// The items of numbered-list kinds 9 to 13, 16 sub-values each.
constexpr uint16_t kSubvalueListItems[] = {344, 345, 346, 347, 348};

constexpr uint16_t kUpperEntryBase = 620;

uint32_t number() { return row() + 1u; }

}  // namespace

void print_table_column(uint8_t kind) {
    const uint16_t r = row();
    switch (kind) {
    case 0: rows::put_row_number(number(), true); put_blanks(3); break;
    case 1: print_item(134, r, N); break;
    case 2: print_item(45, r, N); break;
    case 3: rows::item_padded(169, r, 0, 20); break;
    case 4: put_blanks(7); rows::item_padded(98, r, N, 13); break;
    case 5: print_item(129, r, N); break;
    case 6: {
        uint8_t n = print_item(103, r, N);
        if (n == 0) {
            rows::put_dashes(19);
            n = 19;
        }
        put_pad(20, n);
        break;
    }
    case 7:
        for (uint16_t s = 0; s < 10; ++s) {
            put_dash_fill(5, print_item(96, r, s));
            put_blanks(1);
        }
        break;
    case 8: print_item(169, r, 1); break;
    case 9: print_item(169, r, 2); break;
    case 10: print_item(265, r, N); break;
    case 11: print_item(266, r, N); break;
    case 12: rows::item_dashed_padded(309, r, N, 7, 19); break;
    case 13: rows::item_dashed_padded(310, r, N, 6, 19); break;
    case 14: rows::item_dashed_padded(311, r, N, 6, 19); break;
    case 15: rows::item_padded(312, r, N, 19); break;
    case 16: print_item(72, r, N); break;
    case 17: print_item(250, r, N); break;
    case 18: print_item(375, r, N); break;
    default: break;
    }
}

void print_table_row() { rows::print_columns(kTableLayouts, print_table_column); }

void print_short_table_column(uint8_t kind) {
    const uint16_t r = row();
    switch (kind) {
    case 0: rows::put_row_number(number(), true); put_blanks(5); break;
    case 1: rows::item_padded(30, r, N, 20); break;
    case 2: rows::item_padded(18, r, N, 20); break;
    case 3: rows::item_padded(24, r, N, 20); break;
    case 4: rows::item_padded(228, r, N, 20); break;
    default: break;
    }
}

void print_short_table_row() { rows::print_columns(kShortTableLayouts, print_short_table_column); }

void print_subvalue_column(uint8_t kind) {
    const uint16_t r = row();
    switch (kind) {
    case 0: rows::put_row_number(number(), true); put_blanks(8); break;
    case 1:
        for (uint16_t s = 0; s < 4; ++s) {
            uint8_t n = print_item(120, r, s);
            if (n == 0) {
                rows::put_dashes(6);
                n = 6;
            }
            put_pad(7, n);
        }
        break;
    case 2: put_blanks(8); rows::item_padded(120, r, 4, 12); break;
    case 3:
        rows::item_padded(120, r, 5, 20);
        print_item(120, r, 6);
        break;
    default: break;
    }
}

void print_subvalue_row() { rows::print_columns(kSubvalueLayouts, print_subvalue_column); }

void print_upper_entry_column(uint8_t kind) {
    const uint16_t r = row();
    const uint16_t e = static_cast<uint16_t>(r + kUpperEntryBase);
    const uint16_t h = static_cast<uint16_t>(r / 2 + kUpperEntryBase);
    const bool odd = r % 2 != 0;
    switch (kind) {
    case 0: put_call_number(e, 6); put_blanks(1); break;
    case 1:
        if (odd) {
            put_blanks(7);
        } else {
            put_call_number(h, 6);
            put_blanks(1);
        }
        break;
    case 2:
        for (uint16_t s = odd ? 10 : 0, end = static_cast<uint16_t>(s + 10); s < end; ++s) {
            if (print_item(121, h, s) == 0) rows::put_dashes(6);
            put_blanks(1);
        }
        break;
    case 3: rows::item_padded(121, e, 255, 20); break;
    case 4: rows::item_padded(55, e, N, 17); break;
    case 5: put_dash_fill(12, print_item(1123, e, N)); break;
    default: break;
    }
}

void print_upper_entry_row() { rows::print_columns(kUpperEntryLayouts, print_upper_entry_column); }

void print_item_group_row() {
    const uint16_t r = row();
    rows::put_row_number(number(), true);
    put_blanks(2);
    print_item(141, r, N);
    rows::item_padded(144, r, N, 20);
    rows::item_padded(143, r, N, 7);
    print_item(145, r, N);
}

void print_numbered_list_column(uint8_t kind) {
    const uint16_t r = row();
    switch (kind) {
    case 1: rows::put_decimal_left(number(), 6); break;
    case 2: rows::item_padded(349, r, N, 17); break;
    case 3: rows::item_padded(350, r, N, 41); break;
    case 4: print_item(351, r, N); break;
    case 5: rows::put_row_number(number(), false); put_blanks(8); break;
    case 6:
        for (uint16_t s = 0; s < 8; ++s) rows::item_padded(352, r, s, 6);
        break;
    case 7:
        for (uint16_t s = 0; s < 8; ++s) rows::item_padded(353, r, s, 6);
        break;
    case 8: rows::put_decimal_left(number(), 8); break;
    case 9:
    case 10:
    case 11:
    case 12:
    case 13:
        for (uint16_t s = 0; s < 16; ++s) rows::item_padded(kSubvalueListItems[kind - 9], r, s, 4);
        break;
    case 14: rows::item_padded(355, r, N, 30); break;
    case 15: print_item(342, r, N); break;
    default: break;
    }
}

void print_numbered_list_row() { rows::print_columns(kNumberedListLayouts, print_numbered_list_column); }

void print_block_column(uint8_t kind) {
    const uint16_t r = row();
    switch (kind) {
    case 0: rows::put_row_number(number(), true); put_blanks(8); break;
    case 1: rows::item_padded(539, r, N, 20); break;
    case 2: rows::item_padded(389, r, N, 20); break;
    case 3: rows::item_padded(426, r, N, 20); break;
    case 4: print_item(442, N, N); break;
    case 5: print_item(445, N, N); break;
    case 6: print_item(443, N, N); break;
    case 7: print_item(444, N, N); break;
    default: break;
    }
}

void print_block_row() { rows::print_columns(kBlockLayouts, print_block_column); }
