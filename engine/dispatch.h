// Builds the line of the row at which the cursor stands.
#pragma once

// Clears the line (section 0 keeps the CR LF in front of it), appends the
// row's heading and its values, and ends the line with CR LF, plus one more
// where the section's closing rule asks for an empty line.
void build_row();
