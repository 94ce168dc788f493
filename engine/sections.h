// Section lists, context flags, row counts and the moves of the cursor
// (core/run_state.h) that walks them.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "core/run_state.h"

inline constexpr size_t kFullListSize = 355;
inline constexpr size_t kShortListSize = 37;
inline constexpr uint16_t kSectionIdCount = 375;  // ids 0..374

extern const std::array<uint16_t, kFullListSize> full_list;
extern const std::array<uint16_t, kShortListSize> short_list;

// The run's list, chosen by prepare_run (none before: null, size 0).
const uint16_t* run_list();
uint16_t run_list_size();

// The context flag (the heading flag) of a section id: its rows are
// titles, column titles or references, which a delta keeps as the context
// of the rows after them. False for ids outside 0..374. Not to be mistaken
// for the heading texts of engine/headings.h, which some context sections
// lack (262) and many others print.
bool is_context_section(uint16_t id);

// Chooses the run's list by mode (1: the short list, else the full one),
// fills the text tables and puts the engine's cursor on the first entry.
void prepare_run(int32_t mode);

// For the fuzz target and tests: while a list is set, every run prints it
// instead of its mode's list. It must begin with section 0 (the first line)
// and hold at least one more entry, every id below kSectionIdCount and at
// most kFullListSize entries; anything else is refused (false) and clears
// it, as nullptr does. The exported entry points never set it.
bool set_test_section_list(const uint16_t* ids, size_t size);

// Starts the section at the cursor's entry: its row count and first row
// (and the search index of section 19).
void set_row_range();
// Moves the cursor to the next row, or to the first row of the next
// section; false, with the cursor unmoved, at the end of the list.
bool advance_cursor();
// The first word of item 577 (a), 0 when absent.
uint16_t item577_word(uint16_t a);
