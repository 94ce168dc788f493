// The exported entry points.
#include "dbprint.h"

#include "dbif/dbif.h"
#include "engine/dispatch.h"
#include "engine/sections.h"
#include "print/delta.h"
#include "print/line.h"
#include "print/output.h"
#include "print/run.h"
#include "print/run_lock.h"
#include "text/text_tables.h"

namespace {

// For the length of a call the language of the selected database is read
// once per selection (text/text_tables.h).
struct RememberLanguage {
    RememberLanguage() { remember_language(true); }
    ~RememberLanguage() { remember_language(false); }
    RememberLanguage(const RememberLanguage&) = delete;
    RememberLanguage& operator=(const RememberLanguage&) = delete;
};

}  // namespace

void start_report() {
    line_len = 0;
    put_eol();
    set_row_range();
    build_row();
    section_cursor.entry = 1;
    set_row_range();
}

extern "C" DBPRINT_API int DBPRINT_CALL PrintVOD(int32_t mode, dbprint_db database, const char* output_path) {
    RunLock lock;
    // A handle that is not open is a failure; no output file is touched.
    if (set_db_ptr(database) == 0) return 0;
    RememberLanguage language;
    if (open_output(output_path) == nullptr) return 0;
    select_database(database);
    prepare_run(mode);
    start_report();
    append_line();
    do {
        build_row();
        append_line();
    } while (advance_cursor());
    return close_output() ? 1 : 0;
}

// Both engines start like a print run, each on its own record; then the
// comparison writes the title block and the differences.
extern "C" DBPRINT_API int DBPRINT_CALL PrintDeltaVOD(int32_t mode, dbprint_db first_db, dbprint_db second_db,
                                                      const char* first_path, const char* second_path,
                                                      const char* output_path) {
    RunLock lock;
    set_last_delta_differs(false);
    if (set_db_ptr(first_db) == 0 || set_db_ptr(second_db) == 0) return 0;
    RememberLanguage language;
    delta_state* first = alloc_delta_state();
    delta_state* second = first != nullptr ? alloc_delta_state() : nullptr;
    if (first == nullptr || second == nullptr) {
        free_delta_state(first);
        return 0;
    }

    char first_date[kStampSize], first_time[kStampSize];
    char second_date[kStampSize], second_time[kStampSize];
    file_stamp(first_path, first_date, first_time);
    if (second_path != nullptr)
        file_stamp(second_path, second_date, second_time);
    else
        now_stamp(second_date, second_time);

    if (open_output(output_path) == nullptr) {
        free_delta_state(first);
        free_delta_state(second);
        return 0;
    }

    prepare_run(mode);
    select_database(first_db);
    start_report();
    save_state(*first);
    prepare_run(mode);
    select_database(second_db);
    start_report();
    save_state(*second);

    const char* no_path = "";
    const char* first_name = first_path != nullptr ? first_path : no_path;
    const DeltaTitle title{first_name,
                           first_date,
                           first_time,
                           second_path != nullptr ? second_path : first_name,
                           second_date,
                           second_time};
    run_delta(first_db, second_db, *first, *second, title);

    const bool written = close_output();
    free_delta_state(first);
    free_delta_state(second);
    return written ? 1 : 0;
}
