// The print runs behind the exported entry points, for the tool and the
// tests. Each call owns its run state (core/run_state.h) and holds the
// process-wide run lock.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "langstr/languages.h"

// The start of a run on the engine in progress: its line becomes an empty
// line followed by section 0's row, and its cursor moves to the second entry.
void start_report();

// Writes the printout of database into output_path (mode 1: the short one,
// any other value the full one). False when the report file or memory could
// not be had or a write failed.
bool write_printout(int32_t mode, uint32_t database, const char* output_path);
// The same printout appended to report instead of a file.
bool write_printout(int32_t mode, uint32_t database, std::string& report);

// What a delta run did: whether its report was written whole, and whether
// it found any difference after the title block.
struct DeltaOutcome {
    bool written = false;
    bool differs = false;
};

// Compares two databases into output_path; the title names first_path and
// second_path (first_path and now when second_path is null).
DeltaOutcome write_delta(int32_t mode, uint32_t first, uint32_t second, const char* first_path, const char* second_path,
                         const char* output_path);
// The same delta report appended to report instead of a file.
DeltaOutcome write_delta(int32_t mode, uint32_t first, uint32_t second, const char* first_path, const char* second_path,
                         std::string& report);

// A printout of one database as lines: every line with its section id,
// each section announced before its first line with its name (as for
// DeltaSink::section in print/delta_events.h).
class PrintSink {
public:
    virtual ~PrintSink() = default;
    // Before every other event: the character set of the database's
    // language, in which its lines and texts are.
    virtual void charset(langstr::Charset /*set*/) {}
    virtual void section(uint16_t id, const char* title) = 0;
    virtual void line(uint16_t section, uint16_t row, const uint8_t* bytes, size_t len) = 0;
    // Whether section events carry the title (it is "" when not).
    virtual bool wants_titles() const { return true; }
};
// Runs a printout of an open database (mode as for write_printout) into
// sink. False, with no event sent, when the handle is not open.
bool print_events(int32_t mode, uint32_t database, PrintSink& sink);
