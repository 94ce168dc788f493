// The state of a print run, in one place: per database the line under
// construction, the cursor and the search index; for the run the section
// list, the report file and whether the language is remembered.
//
// An entry point owns its RunState and makes it the run in progress for the
// length of the call (ActiveRun). Outside a call the functions of the lower
// layers work on an idle run of their own, which the tests use.
#pragma once

#include <cstddef>
#include <array>
#include <cstdint>
#include <vector>

#include "core/output.h"

// The line buffer of an engine: ordinary characters stop at
// kLineContentMax, so the line endings of a row (up to two CR LF) always
// fit; a row's line holds at most kRowLineMax characters.
inline constexpr size_t kLineBufSize = 160;
inline constexpr size_t kLineContentMax = kLineBufSize - 4;
inline constexpr size_t kRowLineMax = 135;

// Where an engine stands: the entry of the run's section list, the rows of
// that section and the current row.
struct SectionCursor {
    uint16_t entry = 0;      // position in the run's section list
    uint16_t row_count = 0;  // rows of the current section
    uint16_t row = 0;        // current row index
};

// A call number as the report shows it (six columns) and, in its last byte,
// whether it has been formatted yet (items/formatters.cpp).
using CallNumberText = std::array<uint8_t, 8>;

// The sixteen fields of an item 57 record set as a row shows them (at most
// 5 columns each) and, in its last byte, their length + 1 once formatted
// (items/item_printer.cpp).
using FieldsText = std::array<uint8_t, 82>;

// The engine of one database: its handle, the line under construction, the
// cursor, the entry counter of the scanning section, and, while the run
// remembers them, its language index (-1: to be read) and its call numbers
// by entry and the fields of item 57 by set, each formatted once.
struct EngineState {
    uint32_t database = 0;
    uint8_t line[kLineBufSize] = {};
    uint8_t line_len = 0;
    SectionCursor cursor;
    uint16_t search_index = 0;
    int language = -1;
    const void* selection = nullptr;  // the database's selection while a run holds it (hold_selection)
    std::vector<CallNumberText> call_numbers;
    std::vector<FieldsText> fields;  // by the first index of item 57, below kKeptFieldSets
};

// One print call. A delta run prints two databases with two engines and
// switches between them; a printout uses the first.
struct RunState {
    RunState() = default;
    RunState(const RunState&) = delete;
    RunState& operator=(const RunState&) = delete;

    EngineState engines[2];
    EngineState* engine = &engines[0];  // the engine of the step in progress
    const uint16_t* list = nullptr;     // the section list chosen by the mode
    uint16_t list_size = 0;             // 0 while there is no list
    bool remember_language = false;     // the databases stay as they are: language and call numbers read once
    ReportFile out;
};

enum class TextPlacement : uint8_t;  // text/primitives.h

// The settings of the tests, which the library never makes. A test makes
// them before it calls an entry point, whose run then reads them, so they
// outlast a run and live here, apart from RunState, all in one place.
struct TestHooks {
    // The next allocation of a report buffer fails (core/output.cpp).
    bool fail_next_report_buffer = false;
    // While not empty, the section list of every run instead of the mode's;
    // set through set_test_section_list (engine/sections.h), which checks it.
    std::vector<uint16_t> section_list;
    // Called before a text is placed, with the line still at its start
    // (text/primitives.h; x: the reference's context).
    void (*text_placement)(TextPlacement how, uint16_t n, uint8_t w, uint16_t x) = nullptr;
    // Called before an item is printed into the line, with the line still at
    // its start (items/item_printer.h; put_call_number names item 56).
    void (*item_print)(uint16_t item, uint16_t a, uint16_t b) = nullptr;
};

namespace detail {
extern RunState* active_run;  // set only by ActiveRun
extern TestHooks test_hooks;
// ValueTextScope objects alive (text/primitives.h): one count for all runs,
// as a scope never outlives the item print that makes it.
extern unsigned value_text_scopes;
}  // namespace detail

inline TestHooks& test_hooks() { return detail::test_hooks; }

// The run in progress (the idle run outside a call). The entry points hand
// their run to what they call directly (the report target, the
// comparison). Below them the engine reaches it through this: the row
// dispatch and its printers, formatters and text primitives are the
// engine's operations with their own fixed signatures (build_row(),
// put_text(n), ...), called from tables of function pointers, and the tests
// call them one by one on the idle run; a run parameter would run through
// every one of them and every table entry. One pointer, set only by
// ActiveRun for the length of a call under the run lock, stands in for it.
inline RunState& run() { return *detail::active_run; }

// Makes a run the one in progress for the scope of this object.
class ActiveRun {
public:
    explicit ActiveRun(RunState& r);
    ~ActiveRun();
    ActiveRun(const ActiveRun&) = delete;
    ActiveRun& operator=(const ActiveRun&) = delete;

private:
    RunState* previous_;
};

// The engine of the step in progress, and its parts.
inline EngineState& engine() { return *run().engine; }
inline SectionCursor& cursor() { return run().engine->cursor; }

// Selects database for every read that follows, in the database library's
// global selection (the one place where the handle passes into it); 0 when
// the handle is not open.
int select_database(uint32_t database);

// Makes e the engine of the run's next step and selects its database, by
// the selection that hold_selection kept, if any.
void use_engine(EngineState& e);
// Keeps the selection of e's database (selected by use_engine) for the
// switches back to it. Only under the run lock, which keeps it open.
void hold_selection(EngineState& e);

// Section id at the cursor's entry (0xFFFF when the run has no list or the
// entry lies past it).
inline uint16_t current_section() {
    const RunState& r = run();
    const uint16_t entry = r.engine->cursor.entry;
    return entry < r.list_size ? r.list[entry] : 0xFFFF;
}
