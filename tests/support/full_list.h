// Placing the cursor on a row of the full list, and the sections it lists.
#pragma once

#include <cstdint>
#include <set>

#include "engine/sections.h"
#include "support/testdb.h"

namespace testsupport {

// Puts the cursor of a full-list run on row `row` of `section` (its first
// list entry), with `rows` rows in the section.
inline void place_cursor(uint16_t section, uint16_t row, uint16_t rows) {
    prepare_run(0);
    cursor().entry = run_entry(section);
    cursor().row = row;
    cursor().row_count = rows;
}

// The section ids of the full list, each once.
inline std::set<uint16_t> listed_ids() { return {full_list.begin(), full_list.end()}; }

}  // namespace testsupport
