// The exported entry points and the runs behind them.
#include "dbprint.h"

#include "core/line.h"
#include "core/output.h"
#include "core/run_state.h"
#include "dbif/caller_names.h"
#include "dbif/dbif.h"
#include "engine/dispatch.h"
#include "engine/sections.h"
#include "print/delta.h"
#include "print/delta_events.h"
#include "print/delta_text.h"
#include "print/print.h"
#include "text/record_text.h"
#include "dbif/run_lock.h"

namespace {

// Sets up an engine of the run for database, as far as its first row.
void start_engine(EngineState& e, uint32_t database, int32_t mode) {
    e.database = database;
    use_engine(e);
    hold_selection(e);
    prepare_run(mode);
    start_report();
}

// Where a run's report goes: the file at path, or the end of *memory.
struct ReportTarget {
    const char* path = nullptr;
    std::string* memory = nullptr;
    bool open(RunState& r) const { return memory != nullptr ? r.out.open_memory(memory) : r.out.open(path); }
};

// The printout's text report: every line into the report file.
class PrintTextSink final : public PrintSink {
public:
    void section(uint16_t, const char*) override {}
    void line(uint16_t, uint16_t, const uint8_t* bytes, size_t len) override { append_bytes(bytes, len); }
    bool wants_titles() const override { return false; }
};

// The line of the engine in progress to sink; the text report takes it
// from the line buffer itself (append_line), in one copy of fixed size.
void put_engine_line(PrintSink& sink, uint16_t s, uint16_t row) { sink.line(s, row, engine().line, engine().line_len); }
void put_engine_line(PrintTextSink&, uint16_t, uint16_t) { append_line(); }

// The walk of a printout, the only one: every line of the engine in
// progress to sink in report order, each section announced before its
// first line.
template <typename Sink>
void walk_printout(Sink& sink) {
    char title[kSectionTitleSize] = "";
    const bool titles = sink.wants_titles();
    sink.charset(database_charset());
    uint16_t last = 0xFFFF;
    auto line = [&](uint16_t s, uint16_t row) {
        if (s != last) {
            last = s;
            if (titles) section_title(s, title, sizeof title);
            sink.section(s, title);
        }
        put_engine_line(sink, s, row);
    };
    // The first line belongs to section 0, built before the walk of the list.
    line(run_list()[0], 0);
    do {
        build_row();
        line(current_section(), cursor().row);
    } while (advance_cursor());
}

// A print run of database into sink; target, when given, is opened first
// (and the run fails, with nothing printed, when it cannot be) and closed
// at the end.
template <typename Sink>
bool print_run(int32_t mode, uint32_t database, const ReportTarget* target, Sink& sink) {
    RunLock lock;
    // A handle that is not open is a failure; no output file is touched.
    if (select_database(database) == 0) return false;
    RunState state;
    ActiveRun active(state);
    state.remember_language = true;
    if (target != nullptr && !target->open(state)) return false;
    start_engine(state.engines[0], database, mode);
    walk_printout(sink);
    return target == nullptr || state.out.close();
}

}  // namespace

void start_report() {
    clear_line();
    put_eol();
    set_row_range();
    build_row();
    cursor().entry = 1;
    set_row_range();
}

bool write_printout(int32_t mode, uint32_t database, const char* output_path) {
    // A report over the database's own file would destroy it: refused, no file touched.
    if (db_names_own_file(database, output_path)) return false;
    PrintTextSink text;
    const ReportTarget target{output_path, nullptr};
    return print_run(mode, database, &target, text);
}

bool write_printout(int32_t mode, uint32_t database, std::string& report) {
    // Every printout holds at least the rows, headings and texts that an
    // empty database prints (full 743,528 bytes, short 57,558): room for
    // them at once spares the copies of a string that grows step by step.
    const size_t skeleton = mode == 1 ? size_t{64} << 10 : size_t{768} << 10;
    if (report.capacity() < report.size() + skeleton) report.reserve(report.size() + skeleton);
    PrintTextSink text;
    const ReportTarget target{nullptr, &report};
    return print_run(mode, database, &target, text);
}

namespace {

// Both engines start like a print run; then the comparison passes the title
// and the differences to sink. With a report target the report is opened
// once the engines have started and the title is made (and the run fails,
// with nothing compared, when it cannot be).
DeltaOutcome compare_databases(int32_t mode, uint32_t first_db, uint32_t second_db, const char* first_path,
                               const char* second_path, const ReportTarget* target, DeltaSink& sink) {
    RunLock lock;
    if (select_database(first_db) == 0 || select_database(second_db) == 0) return {};
    RunState state;
    ActiveRun active(state);
    state.remember_language = true;

    char first_date[kStampSize], first_time[kStampSize];
    char second_date[kStampSize], second_time[kStampSize];
    file_stamp(first_path, first_date, first_time);
    if (second_path != nullptr)
        file_stamp(second_path, second_date, second_time);
    else
        now_stamp(second_date, second_time);

    start_engine(state.engines[0], first_db, mode);
    start_engine(state.engines[1], second_db, mode);

    const char* no_path = "";
    const char* first_name = first_path != nullptr ? first_path : no_path;
    const DeltaTitle title{first_name,  first_date, first_time, second_path != nullptr ? second_path : first_name,
                           second_date, second_time};
    // The title, in the language of the second database, before the report
    // is opened: memory that runs out leaves no file behind.
    use_engine(state.engines[1]);
    const std::string title_line = title_text(title);
    if (target != nullptr && !target->open(state)) return {};
    DeltaOutcome outcome;
    outcome.differs = compare_printouts(state, title_line, sink);
    outcome.written = target == nullptr || state.out.close();
    return outcome;
}

}  // namespace

DeltaOutcome write_delta(int32_t mode, uint32_t first_db, uint32_t second_db, const char* first_path,
                         const char* second_path, const char* output_path) {
    if (db_names_own_file(first_db, output_path) || db_names_own_file(second_db, output_path)) return {};
    DeltaTextSink text;
    const ReportTarget target{output_path != nullptr ? output_path : "", nullptr};
    return compare_databases(mode, first_db, second_db, first_path, second_path, &target, text);
}

DeltaOutcome write_delta(int32_t mode, uint32_t first_db, uint32_t second_db, const char* first_path,
                         const char* second_path, std::string& report) {
    DeltaTextSink text;
    const ReportTarget target{nullptr, &report};
    return compare_databases(mode, first_db, second_db, first_path, second_path, &target, text);
}

bool delta_events(int32_t mode, uint32_t first_db, uint32_t second_db, const char* first_path, const char* second_path,
                  DeltaSink& sink) {
    return compare_databases(mode, first_db, second_db, first_path, second_path, nullptr, sink).written;
}

bool print_events(int32_t mode, uint32_t database, PrintSink& sink) { return print_run(mode, database, nullptr, sink); }

// No exception leaves the C interface: memory or a lock that runs out is a
// failed run (0), as any other failure. Names come in the caller's code page
// (dbif/caller_names.h); an output name that is not of it is a failure.
extern "C" DBPRINT_API int DBPRINT_CALL PrintVOD(int32_t mode, dbprint_db database, const char* output_path) {
    try {
        std::string out;
        if (!dbif::name_from_caller(output_path, out)) return 0;
        return write_printout(mode, database, out.c_str()) ? 1 : 0;
    } catch (...) {
        return 0;
    }
}

extern "C" DBPRINT_API int DBPRINT_CALL PrintDeltaVOD(int32_t mode, dbprint_db first_db, dbprint_db second_db,
                                                      const char* first_path, const char* second_path,
                                                      const char* output_path) {
    try {
        std::string out, first, second;
        if (!dbif::name_from_caller(output_path, out)) return 0;
        // The title's names are shown (and their times read) whatever their bytes.
        auto shown = [](const char* name, std::string& utf8) -> const char* {
            if (name == nullptr) return nullptr;
            dbif::name_from_caller(name, utf8, false);
            return utf8.c_str();
        };
        const char* first_name = shown(first_path, first);
        const char* second_name = shown(second_path, second);
        return write_delta(mode, first_db, second_db, first_name, second_name, out.c_str()).written ? 1 : 0;
    } catch (...) {
        return 0;
    }
}
