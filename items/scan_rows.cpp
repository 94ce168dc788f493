#include "items/row_printers.h"

void print_search_row() {}
void print_present_entry_row() {}
void print_paired_entry_row() {}
uint16_t count_active_devices() { return 0; }
