// Section lists, heading flags, row counts and the cursor that walks them.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

inline constexpr size_t kFullListSize = 355;
inline constexpr size_t kShortListSize = 37;
inline constexpr uint16_t kSectionIdCount = 375;  // ids 0..374

struct SectionCursor {
    uint16_t entry = 0;      // position in the run's section list
    uint16_t row_count = 0;  // rows of the current section
    uint16_t row = 0;        // current row index
};

extern SectionCursor section_cursor;
extern uint16_t search_index;

extern const std::array<uint16_t, kFullListSize> full_list;
extern const std::array<uint16_t, kShortListSize> short_list;

// The run's list, chosen by prepare_run.
const uint16_t* run_list();
uint16_t run_list_size();

// Section id at the cursor's entry.
uint16_t current_section();
// Heading flag of a section id (0 for ids outside 0..374).
bool is_heading_section(uint16_t id);

void prepare_run(int32_t mode);
void set_row_range();
bool advance_cursor();
uint16_t item577_word(uint16_t a);
