#include "engine/dispatch.h"

#include "engine/headings.h"
#include "engine/sections.h"
#include "print/line.h"

// Placeholder until the dispatch table arrives: one empty line per row.
void build_row() {
    if (current_section() != 0) line_len = 0;
    print_row_heading();
    put_eol();
}
