// Places the heading texts of the current row's section into the line.
#pragma once

#include <cstdint>
#include <vector>

void print_row_heading();

// Every texte text number that the headings print, ascending and without
// repeats; includes the two texts that enclose every outline reference.
std::vector<uint16_t> heading_text_numbers();

