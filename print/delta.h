// The delta printout: two databases printed in step, only differences written.
#pragma once

#include <cstdint>
#include <vector>

#include "engine/sections.h"

struct delta_state {
    std::vector<uint8_t> line;  // the whole line of the last step
    SectionCursor cursor;
    uint16_t search_index = 0;
};

void save_state(delta_state& record);
void restore_state(const delta_state& record);

// Runs the comparison of two started engines and writes it to the open
// report file. Returns true when any difference was written.
bool run_delta(uint32_t first_db, uint32_t second_db, delta_state& first, delta_state& second,
               const char* first_path, const char* first_date, const char* first_time,
               const char* second_path, const char* second_date, const char* second_time);

// Date and time texts of a file's modification time, or of now.
void file_stamp(const char* path, char date[20], char time[20]);
void now_stamp(char date[20], char time[20]);
