#include "items/row_printers.h"

void print_counted_item_row() {}
void print_counted_values_row() {}
void print_dashed_pair_row() {}
void print_labelled_item_row() {}
void print_text_item_row() {}
void print_text_number_row() {}
void print_colon_row() {}
void print_masked_row() {}
