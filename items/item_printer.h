// Reads one database item and appends its value in the item's format.
#pragma once

#include <cstddef>
#include <cstdint>

// Appends item (a, b) to the line and returns the count n of its format
// (0 when the item is absent).
uint8_t print_item(uint16_t item, uint16_t a, uint16_t b);
// What follows each value of a column of items: dashes for an absent one
// (absent_dashes: `dashes` of them, counting as its value) or dashes up to
// `dashes` columns (dash_fill), then blanks up to `width`, then `gap` blanks.
struct ItemColumn {
    uint8_t width = 0;
    uint8_t dashes = 0;
    bool absent_dashes = false;
    bool dash_fill = false;
    uint8_t gap = 0;
};
// Appends items (a, b) .. (a, b + count - 1) (b none: (a, none) count
// times), each as print_item appends it, each followed as c says.
void print_items(uint16_t item, uint16_t a, uint16_t b, uint16_t count, const ItemColumn& c);
// Items 72 and 250: the value of the current section's own item.
void put_section_value();

// Items 83 and 238 are keyed by an entry of the scanning section (its
// search index): a read finds the record whose words 0 and 1 are the entry
// and kSearchKeyMark. A keyed record is kKeyBytes long; its characters start
// at kKeyRecordOffset. print_item prints neither (it returns 0).
inline constexpr uint16_t kSearchKeyMark = 0xFFFD;
inline constexpr size_t kKeyBytes = 24;
inline constexpr size_t kKeyRecordOffset = 6;
// Reads keyed item 83 or 238 of entry into record; returns the read count,
// 0 when there is no such entry.
uint8_t read_keyed_item(uint16_t item, uint16_t entry, uint8_t (&record)[kKeyBytes]);
// Appends keyed item 83 or 238 of entry and returns its count n.
uint8_t print_keyed_item(uint16_t item, uint16_t entry);
// The same for a record that read_keyed_item has read, with its count r.
uint8_t print_keyed_record(uint16_t item, uint16_t entry, const uint8_t (&key)[kKeyBytes], uint8_t r);
