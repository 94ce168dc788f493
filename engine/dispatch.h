// Builds the line of the row at which the cursor stands.
#pragma once

#include <cstdint>
#include <functional>

#include "items/row_printers.h"

// Clears the line (section 0 keeps the CR LF in front of it), appends the
// row's heading and its values, and ends the line with CR LF, plus one more
// where the section's closing rule asks for an empty line.
void build_row();

// Runs a row printer on the row at which the cursor stands and moves the
// cursor to the row it ended on, as build_row does; for the tests of a
// single printer.
void run_row_printer(const std::function<uint16_t(const RowContext&)>& printer);
