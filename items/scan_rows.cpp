// Scanning rows: section 19 searches its entries with the search index of
// the row's context, section 22 by moving the row index, the paired sections show two entries per row,
// and count_active_devices counts the devices with a set record.
#include <algorithm>

#include "items/row_printers.h"
#include "items/row_support.h"

namespace {

constexpr uint16_t N = kNoIndex;
constexpr uint16_t kSearchEntries = 1000;

// The item of each paired section and the group that is its first index
// (none: the entry is the first index).
struct PairedItem {
    uint16_t section;
    uint16_t item;
    uint16_t group;
};

constexpr PairedItem kPairedItems[] = {
    // {section, item, group} ...
    {54, 5, N},   {66, 6, N},   {56, 246, 0}, {58, 246, 1}, {60, 246, 2}, {62, 246, 3},
    {64, 246, 4}, {68, 247, 0}, {70, 247, 1}, {72, 247, 2}, {74, 247, 3}, {76, 247, 4},
};

constexpr size_t kEntryRecordWords = 34;  // item 373: 68 bytes
constexpr size_t kEntryDialWords = 11;

constexpr uint16_t kLastDevice = 498;
constexpr uint16_t kDeviceRecords = 16;
constexpr uint16_t kExcludedDeviceSlots = 4;

// Whether the entry of item 83 exists, its record read into key with its
// count in r.
bool search_entry_exists(uint16_t entry, uint8_t (&key)[kKeyBytes], uint8_t& r) {
    r = read_keyed_item(83, entry, key);
    // A failed read counts as an entry that does not exist.
    if (r == 0) return false;
    return key[kKeyRecordOffset] != 0xFF;
}

// Whether the record (item, a, b) is present with a nonzero first word; a
// failed read counts as not set.
bool record_set(uint16_t item, uint16_t a, uint16_t b) {
    uint16_t w = 0;
    return rows::read_word(item, a, b, w) && w != 0;
}

}  // namespace

uint16_t print_search_row(const RowContext& ctx) {
    uint16_t& entry = ctx.search_index;
    while (entry < kSearchEntries) {
        uint8_t number[kKeyBytes];
        uint8_t r = 0;
        if (!search_entry_exists(entry, number, r)) {
            ++entry;
            continue;
        }
        const uint8_t start = line_length();
        const uint8_t n = print_keyed_item(238, entry);
        if (n == 0) {
            // The entry has no name: drop what its number put into the line.
            cut_line(start);
            ++entry;
            continue;
        }
        put_pad(17, n);
        print_keyed_record(83, entry, number, r);
        ++entry;
        return ctx.row;
    }
    return static_cast<uint16_t>(ctx.row_count - 1);
}

uint16_t print_present_entry_row(const RowContext& ctx) {
    for (uint16_t r = ctx.row; r < ctx.row_count; ++r) {
        const RecordView rec = RecordView::read(373, r, N, 2 * kEntryRecordWords);
        if (rec.r == 0 || rec.byte(0) == 0xFF) continue;
        rows::put_decimal_right(r, 3);
        put_blanks(18);
        uint8_t chars[24];
        const size_t k = format_dial_record(rec, 0, chars, kEntryDialWords);
        put_chars(chars, k < sizeof chars ? k : sizeof chars - 1);
        return r;
    }
    return std::max(ctx.row, ctx.row_count);
}

uint16_t print_paired_entry_row(const RowContext& ctx) {
    const PairedItem* p = nullptr;
    for (const PairedItem& x : kPairedItems)
        if (x.section == ctx.section) p = &x;
    if (p == nullptr) return ctx.row;
    for (uint32_t j = 2u * ctx.row; j < 2u * ctx.row + 2u; ++j) {
        rows::put_decimal_left(j + 1, 3);
        put_blanks(3);
        const uint16_t entry = static_cast<uint16_t>(j);
        const uint8_t n = p->group == N ? print_item(p->item, entry, N) : print_item(p->item, p->group, entry);
        put_dash_fill(25, n);
        put_blanks(5);
    }
    return ctx.row;
}

uint16_t count_active_devices() {
    uint16_t excluded[kExcludedDeviceSlots];
    size_t excluded_count = 0;
    for (uint16_t a = 0; a < kExcludedDeviceSlots; ++a) {
        uint16_t w = 0xFFFF;
        // A failed read excludes no device.
        if (rows::read_word(132, a, N, w) && w != 0xFFFF) excluded[excluded_count++] = w;
    }
    uint16_t count = 0;
    for (uint16_t e = 0; e <= kLastDevice; ++e) {
        bool skip = false;
        for (size_t i = 0; i < excluded_count; ++i)
            if (excluded[i] == e) skip = true;
        if (skip || db_rddtb_device_typ(e) == 0xFF) continue;
        for (uint16_t s = 0; s < kDeviceRecords; ++s) {
            if (record_set(156, e, s) || record_set(157, e, s)) {
                ++count;
                break;
            }
        }
    }
    return count;
}
