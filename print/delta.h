// The delta printout: two databases printed in step, only differences written.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "core/line.h"
#include "core/run_state.h"
#include "print/delta_events.h"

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
    void save(const EngineState& second);
    // Hands the saved lines out into out (they stay in this store's
    // buffers) and returns their count; then the store is empty.
    size_t take(DeltaLine (&out)[kLines]);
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

// The title line in the language of the engine in progress, whole however
// long the paths are (no line ending).
std::string title_text(const DeltaTitle& t);

// Runs the comparison of the two started engines of r, the run in
// progress, into sink: the title (title_text's line, made beforehand so
// that nothing is allocated once the report is open), then the
// differences. Returns true when there was any.
bool compare_printouts(RunState& r, const std::string& title, DeltaSink& sink);

// Date and time texts of a file's modification time, or of now, in local
// time. A file whose status cannot be read gives empty texts.
inline constexpr size_t kStampSize = 20;
// The stamps of the modification time of path, or empty texts.
void file_stamp(const char* path, char date[kStampSize], char time[kStampSize]);
// The stamps of the current time.
void now_stamp(char date[kStampSize], char time[kStampSize]);
