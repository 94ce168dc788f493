// Builds the line of the row at which section_cursor stands.
#pragma once

void build_row();
