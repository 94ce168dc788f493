// Builds the line of the row at which the cursor stands.
#pragma once

void build_row();
