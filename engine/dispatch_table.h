// Coverage of the row dispatch's tables, for checking them against the
// section lists.
#pragma once

#include <cstdint>

// Number of entries of the action table that name section id s.
unsigned dispatch_action_entries(uint16_t s);
// Number of closing rules that name section id s (0 for "no closing line").
unsigned dispatch_closing_entries(uint16_t s);
// Number of distinct section ids that the action table names.
unsigned dispatch_action_ids();
