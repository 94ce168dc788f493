#include "items/row_printers.h"

void print_entry_row() {}
void print_assigned_entry_row() {}
