// The delta printout: two databases printed in step, only differences written.
#pragma once

#include <cstddef>
#include <cstdint>

#include "engine/sections.h"
#include "print/line.h"

// The engine state of one database between two steps of a delta run. The
// whole line is kept, whatever its length.
struct delta_state {
    uint8_t line[kLineBufSize];
    uint8_t line_len = 0;
    SectionCursor cursor;
    uint16_t search_index = 0;
};

void save_state(delta_state& record);
void restore_state(const delta_state& record);

// A record from the heap, or nullptr when memory cannot be had.
delta_state* alloc_delta_state();
void free_delta_state(delta_state* record);
// Test hook: the nth allocation from now on (1 = the next one) fails.
// 0 switches the failure off.
void fail_delta_allocation(unsigned nth);

// "-- " and the line, straight to the report file.
void write_removed(const uint8_t* line, size_t len);
// The change line of a pair: the new line with the fields that did not
// change blanked out, ended by a bare LF.
void write_changed(const uint8_t* old_line, size_t old_len, const uint8_t* new_line, size_t new_len);

// Heading lines of the second database, kept as the context of the next
// difference: written once before the first difference of the section that
// follows them.
struct DeltaContext {
    static constexpr size_t kLines = 10;
    static constexpr uint16_t kNoKey = 0xFFFF;
    struct Line {
        uint8_t bytes[kLineBufSize];
        uint8_t len;
    };
    Line lines[kLines];
    size_t count = 0;
    uint16_t key = kNoKey;  // the section before whose difference they go

    // After a build step: keeps the second database's line when its section
    // is a heading; a block of headings starts anew after a non-heading.
    void save(const delta_state& second);
    // CR LF, "-- " when the difference is a removed line, the saved lines;
    // then the store is empty.
    void write(bool removed);
};

// The six texts of the title line.
struct DeltaTitle {
    const char* first_path;
    const char* first_date;
    const char* first_time;
    const char* second_path;
    const char* second_date;
    const char* second_time;
};

// Writes the title line in the language of the database selected now,
// whole however long the paths are (no line ending).
void write_title(const DeltaTitle& t);

// Runs the comparison of two started engines into the open report file:
// the title block, then the differences. Returns true when any difference
// was written.
bool run_delta(uint32_t first_db, uint32_t second_db, delta_state& first, delta_state& second,
               const DeltaTitle& title);

// Whether the last delta run wrote any difference after its title block.
bool last_delta_differs();
void set_last_delta_differs(bool differs);

// Date and time texts of a file's modification time, or of now, in local
// time. A file whose status cannot be read gives empty texts.
inline constexpr size_t kStampSize = 20;
void file_stamp(const char* path, char date[kStampSize], char time[kStampSize]);
void now_stamp(char date[kStampSize], char time[kStampSize]);
