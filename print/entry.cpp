// The exported entry points.
#include "dbprint.h"

#include "dbif/dbif.h"
#include "engine/dispatch.h"
#include "engine/sections.h"
#include "print/line.h"
#include "print/output.h"
#include "print/run.h"

void start_report() {
    line_len = 0;
    put_eol();
    set_row_range();
    build_row();
    section_cursor.entry = 1;
    set_row_range();
}

extern "C" DBPRINT_API int DBPRINT_CALL PrintVOD(int32_t mode, dbprint_db database, const char* output_path) {
    if (open_output(output_path) == nullptr) return 0;
    set_db_ptr(database);
    prepare_run(mode);
    start_report();
    append_line();
    do {
        build_row();
        append_line();
    } while (advance_cursor());
    return close_output() ? 1 : 0;
}

extern "C" DBPRINT_API int DBPRINT_CALL PrintDeltaVOD(int32_t, dbprint_db, dbprint_db, const char*, const char*,
                                                      const char*) {
    return 0;
}
