#include "items/row_printers.h"

void print_table_row() {}
void print_short_table_row() {}
void print_subvalue_row() {}
void print_upper_entry_row() {}
void print_item_group_row() {}
void print_numbered_list_row() {}
void print_block_row() {}
