// Entry rows: one line per entry of the large entry table, its call number
// first. Section 36 lists only the assigned entries and walks the row index
// itself.
#include "items/row_printers.h"
#include "items/row_support.h"
#include "text/primitives.h"

using rows::row;

namespace {

constexpr uint16_t N = kNoIndex;
constexpr uint16_t kNoText = 0xFFFF;

// Column kinds of print_entry_row, with a text that leads the row.
struct EntryLayout {
    uint16_t section;
    uint16_t lead_text;
    std::initializer_list<uint8_t> kinds;
};

constexpr EntryLayout kEntryLayouts[] = {
    {16, kNoText, {0, 25}},
    {30, kNoText, {0, 17, 1, 18}},
    {33, kNoText, {0, 19, 26, 3}},
    {39, kNoText, {0, 13, 5}},
    {42, kNoText, {0, 6, 12, 9}},
    {45, kNoText, {0, 11, 10}},
    {48, kNoText, {0, 27, 28, 24}},
    {50, kNoText, {0, 33}},
    {52, kNoText, {0, 34}},
    {83, kNoText, {0, 2}},
    {106, kNoText, {0, 14, 15, 16}},
    {107, kNoText, {0, 14, 15, 16}},
    {114, kNoText, {0, 23}},
    {115, kNoText, {0, 23}},
    {146, kNoText, {0, 29, 30, 31}},
    {261, kNoText, {0, 22}},
    {334, 559, {0, 35}},
    {356, kNoText, {0, 32}},
};

// Sections 107 and 115 list the entries from 620 on.
constexpr uint16_t kUpperSections[] = {107, 115};
constexpr uint16_t kUpperEntryBase = 620;

uint16_t entry_index() {
    const uint16_t s = current_section();
    for (uint16_t u : kUpperSections)
        if (u == s) return static_cast<uint16_t>(row() + kUpperEntryBase);
    return row();
}

}  // namespace

void print_entry_column(uint8_t kind) {
    const uint16_t r = row();
    const uint16_t e = entry_index();
    switch (kind) {
    case 0: put_call_number(e, 6); put_blanks(1); break;
    case 1: rows::item_padded(55, r, N, 17); break;
    case 2: rows::item_dashed_padded(1123, r, N, 12, 20); break;
    case 3: put_blanks(4); rows::item_padded(50, r, N, 16); break;
    case 5: rows::item_padded(215, r, N, 20); break;
    case 6: rows::item_padded(218, r, N, 20); break;
    case 9: rows::item_padded(221, r, N, 20); break;
    case 10: print_item(10, r, N); break;
    case 11: rows::item_padded(233, r, N, 20); break;
    case 12: rows::item_padded(279, r, N, 20); break;
    case 13: put_blanks(4); rows::item_padded(99, r, N, 16); break;
    case 14: put_blanks(9); rows::item_padded(119, e, N, 11); break;
    case 15: put_blanks(9); rows::item_padded(117, e, N, 11); break;
    case 16: put_blanks(9); print_item(118, e, N); break;
    case 17: print_item(171, r, N); break;
    case 18: rows::item_padded(162, r, N, 20); break;
    case 19: rows::item_padded(105, r, N, 20); break;
    case 22: print_item(258, r, N); break;
    case 23: rows::item_padded(307, e, N, 19); break;
    case 24: print_item(91, e, N); break;
    case 25: print_item(460, e, N); break;
    case 26: rows::item_padded(388, e, N, 20); break;
    case 27: rows::item_padded(390, e, N, 20); break;
    case 28: rows::item_padded(391, e, N, 20); break;
    case 29: rows::item_padded(451, e, N, 20); break;
    case 30: rows::item_padded(393, e, N, 20); break;
    case 31: print_item(450, e, N); break;
    case 32: print_item(418, e, N); break;
    case 33: print_item(78, r, N); break;
    case 34: print_item(4, r, N); break;
    case 35: print_item(513, r, N); break;
    default: break;
    }
}

void print_entry_row() {
    const uint16_t s = current_section();
    for (const EntryLayout& l : kEntryLayouts) {
        if (l.section != s) continue;
        if (l.lead_text != kNoText) {
            put_text(l.lead_text);
            put_blanks(1);
        }
        for (uint8_t kind : l.kinds) print_entry_column(kind);
        return;
    }
}

// Section 36: from the current row on, the first entry whose item 124 is
// assigned; the row index is left on it, or at the row count when none is.
void print_assigned_entry_row() {
    for (bool first = true;; first = false) {
        if (!first) ++cursor().row;
        const uint16_t r = row();
        if (r >= cursor().row_count) return;
        uint16_t w = 0xFFFF;
        if (rows::read_word(124, r, N, w) && w != 0xFFFF) {
            print_entry_column(0);
            put_text(702);
            put_blanks(1);
            rows::put_row_number((w & 0xFFu) + 1u, true);
            return;
        }
    }
}
