// Places the heading texts of the current row's section into the line.
#pragma once

void print_row_heading();
