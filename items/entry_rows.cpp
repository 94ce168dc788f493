// Entry rows: one line per entry of the large entry table, its call number
// first. Section 36 lists only the assigned entries and walks the row index
// itself.
#include <algorithm>

#include "items/row_printers.h"
#include "items/row_support.h"
#include "text/primitives.h"

namespace {

constexpr uint16_t N = kNoIndex;
constexpr uint16_t kNoText = 0xFFFF;

// What a column of an entry row shows: the call number of the entry (6
// columns and a blank), or an item of the row (first index row) or of the
// entry (first index row + 620 in sections 107 and 115, else row) after lead
// blanks, padded to width (0: not padded), or dash-filled to dashes first.
enum class Show : uint8_t { call_number, item, dashed_item };
enum class Index : uint8_t { row, entry };

struct Column {
    Show show;
    uint16_t item = 0;
    Index index = Index::row;
    uint8_t width = 0;
    uint8_t lead = 0;
    uint8_t dashes = 0;
};

// The notation of the layout table.
constexpr Column call() { return {Show::call_number}; }
constexpr Column by_row(uint16_t i, uint8_t w = 0, uint8_t lead = 0) { return {Show::item, i, Index::row, w, lead}; }
constexpr Column by_entry(uint16_t i, uint8_t w = 0, uint8_t lead = 0) {
    return {Show::item, i, Index::entry, w, lead};
}
constexpr Column dashed_by_row(uint16_t i, uint8_t d, uint8_t w) { return {Show::dashed_item, i, Index::row, w, 0, d}; }

// The columns of print_entry_row, and a text that leads the row.
struct EntryLayout {
    uint16_t section;
    uint16_t lead_text;
    std::initializer_list<Column> columns;
};

constexpr uint16_t kNumberText = 559;  // "Number"

constexpr EntryLayout kEntryLayouts[] = {
    // section, lead text, columns
    {16, kNoText, {call(), by_entry(460)}},
    {30, kNoText, {call(), by_row(171), by_row(55, 17), by_row(162, 20)}},
    {33, kNoText, {call(), by_row(105, 20), by_entry(388, 20), by_row(50, 16, 4)}},
    {39, kNoText, {call(), by_row(99, 16, 4), by_row(215, 20)}},
    {42, kNoText, {call(), by_row(218, 20), by_row(279, 20), by_row(221, 20)}},
    {45, kNoText, {call(), by_row(233, 20), by_row(10)}},
    {48, kNoText, {call(), by_entry(390, 20), by_entry(391, 20), by_entry(91)}},
    {50, kNoText, {call(), by_row(78)}},
    {52, kNoText, {call(), by_row(4)}},
    {83, kNoText, {call(), dashed_by_row(1123, 12, 20)}},
    {106, kNoText, {call(), by_entry(119, 11, 9), by_entry(117, 11, 9), by_entry(118, 0, 9)}},
    {107, kNoText, {call(), by_entry(119, 11, 9), by_entry(117, 11, 9), by_entry(118, 0, 9)}},
    {114, kNoText, {call(), by_entry(307, 19)}},
    {115, kNoText, {call(), by_entry(307, 19)}},
    {146, kNoText, {call(), by_entry(451, 20), by_entry(393, 20), by_entry(450)}},
    {261, kNoText, {call(), by_row(258)}},
    {334, kNumberText, {call(), by_row(513)}},
    {356, kNoText, {call(), by_entry(418)}},
};

// Sections 107 and 115 list the entries from 620 on.
constexpr uint16_t kUpperSections[] = {107, 115};
constexpr uint16_t kUpperEntryBase = 620;

// The entry of row r in section s.
uint16_t entry_index(uint16_t s, uint16_t r) {
    for (uint16_t u : kUpperSections)
        if (u == s) return static_cast<uint16_t>(r + kUpperEntryBase);
    return r;
}

// Column c of the row r, whose entry is entry.
void print_column(const Column& c, uint16_t r, uint16_t entry) {
    const uint16_t a = c.index == Index::entry ? entry : r;
    switch (c.show) {
        case Show::call_number:
            put_call_number(entry, 6);
            put_blanks(1);
            break;
        case Show::item:
            put_blanks(c.lead);
            rows::item_padded(c.item, a, N, c.width);
            break;
        case Show::dashed_item: rows::item_dashed_padded(c.item, a, N, c.dashes, c.width); break;
    }
}

}  // namespace

uint16_t print_entry_row(const RowContext& ctx) {
    if (const EntryLayout* l = rows::layout_of<kEntryLayouts>(ctx.section)) {
        if (l->lead_text != kNoText) {
            put_text(l->lead_text);
            put_blanks(1);
        }
        const uint16_t entry = entry_index(ctx.section, ctx.row);
        for (const Column& c : l->columns) print_column(c, ctx.row, entry);
    }
    return ctx.row;
}

// Section 36: from the current row on, the first entry whose item 124 is
// assigned; the row returned is that entry's, or the row count when none is.
uint16_t print_assigned_entry_row(const RowContext& ctx) {
    for (uint16_t r = ctx.row; r < ctx.row_count; ++r) {
        uint16_t w = 0xFFFF;
        if (rows::read_word(124, r, N, w) && w != 0xFFFF) {
            print_column(call(), r, entry_index(ctx.section, r));
            put_text(702);
            put_blanks(1);
            rows::put_row_number((w & 0xFFu) + 1u, true);
            return r;
        }
    }
    return std::max(ctx.row, ctx.row_count);
}
