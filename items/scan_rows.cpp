// Scanning rows: section 19 searches its entries with search_index, section
// 22 by moving the row index, the paired sections show two entries per row,
// and count_active_devices counts the devices with a set record.
#include "items/row_printers.h"
#include "items/row_support.h"

using rows::row;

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
    {54, 5, N},   {66, 6, N},
    {56, 246, 0}, {58, 246, 1}, {60, 246, 2}, {62, 246, 3}, {64, 246, 4},
    {68, 247, 0}, {70, 247, 1}, {72, 247, 2}, {74, 247, 3}, {76, 247, 4},
};

constexpr size_t kEntryRecordWords = 34;  // item 373: 68 bytes
constexpr size_t kEntryDialWords = 11;

constexpr uint16_t kLastDevice = 498;
constexpr uint16_t kDeviceRecords = 16;
constexpr uint16_t kExcludedDeviceSlots = 4;

// Whether the entry search_index of item 83 exists.
bool search_entry_exists() {
    uint8_t key[kKeyBytes];
    // A failed read counts as an entry that does not exist.
    if (read_keyed_item(83, N, N, key) == 0) return false;
    return key[kKeyRecordOffset] != 0xFF;
}

// Whether the record (item, a, b) is present with a nonzero first word; a
// failed read counts as not set.
bool record_set(uint16_t item, uint16_t a, uint16_t b) {
    uint16_t w = 0;
    return rows::read_word(item, a, b, w) && w != 0;
}

}  // namespace

void print_search_row() {
    while (engine().search_index < kSearchEntries) {
        if (!search_entry_exists()) {
            ++engine().search_index;
            continue;
        }
        const uint8_t start = line_length();
        const uint8_t n = print_item(238, N, N);
        if (n == 0) {
            // The entry has no name: drop what its number put into the line.
            cut_line(start);
            ++engine().search_index;
            continue;
        }
        put_pad(17, n);
        print_item(83, N, N);
        ++engine().search_index;
        return;
    }
    cursor().row = static_cast<uint16_t>(cursor().row_count - 1);
}

void print_present_entry_row() {
    for (bool first = true;; first = false) {
        if (!first) ++cursor().row;
        const uint16_t r = row();
        if (r >= cursor().row_count) return;
        uint8_t raw[2 * kEntryRecordWords];
        const int got = db_rddtb(373, r, N, raw, sizeof raw) & 0xFF;
        if (got == 0 || raw[0] == 0xFF) continue;
        uint16_t rec[kEntryRecordWords];
        for (size_t i = 0; i < kEntryRecordWords; ++i) rec[i] = static_cast<uint16_t>(raw[2 * i] | raw[2 * i + 1] << 8);
        rows::put_decimal_right(r, 3);
        put_blanks(18);
        uint8_t chars[24];
        const size_t k = format_dial_string(rec, chars, kEntryDialWords);
        put_chars(chars, k < sizeof chars ? k : sizeof chars - 1);
        return;
    }
}

void print_paired_entry_row() {
    const uint16_t s = current_section();
    const PairedItem* p = nullptr;
    for (const PairedItem& x : kPairedItems)
        if (x.section == s) p = &x;
    if (p == nullptr) return;
    for (uint32_t j = 2u * row(); j < 2u * row() + 2u; ++j) {
        rows::put_decimal_left(j + 1, 3);
        put_blanks(3);
        const uint16_t entry = static_cast<uint16_t>(j);
        const uint8_t n = p->group == N ? print_item(p->item, entry, N) : print_item(p->item, p->group, entry);
        put_dash_fill(25, n);
        put_blanks(5);
    }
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
