#include "items/item_printer.h"

uint8_t print_item(uint16_t, uint16_t, uint16_t) { return 0; }
void put_section_value() {}
