#include "items/row_printers.h"

void print_port_row() {}
void print_listed_port_row() {}
void print_physical_port_row(uint16_t) {}
void print_port_entry_row() {}
void print_board_row() {}
