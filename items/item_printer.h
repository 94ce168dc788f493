// Reads one database item and appends its value in the item's format.
#pragma once

#include <cstdint>

// Appends item (a, b) to the line and returns the count n of its format
// (0 when the item is absent).
uint8_t print_item(uint16_t item, uint16_t a, uint16_t b);
// Items 72 and 250: the value of the current section's own item.
void put_section_value();
