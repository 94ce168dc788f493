// Coverage of the heading table, for checking it against the section lists.
#pragma once

#include <cstdint>

// How often each group of the heading table names a section id.
struct HeadingTally {
    unsigned label = 0;      // label lines
    unsigned title = 0;      // title lines of a title/reference pair
    unsigned reference = 0;  // reference lines of a pair
    unsigned any_row = 0;    // other headings, the same on every row
    unsigned row0 = 0;       // other headings of row 0 of a two-row section
    unsigned row1 = 0;       // other headings of row 1 of a two-row section
    unsigned without = 0;    // sections without heading texts
};

// How often each group of the heading table names section id s.
HeadingTally heading_tally(uint16_t s);
