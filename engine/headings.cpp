#include "engine/headings.h"

void print_row_heading() {}
