// Fuzz target: the input is the bytes of a database file. When it opens, it
// is printed full and short and compared with itself, and the reports are
// checked for their form.
#include <cstdint>
#include <string>

#include "cdbio/tools/builder.h"
#include "cdbio/tools/load.h"
#include "cdbio/lib/databases.h"
#include "fuzz/support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string path = fuzz::scratch_path("raw.db");
    if (!fuzz::write_file(path, data, size)) fuzz::fault("cannot write " + path);
    uint32_t h = 0;
    std::string error;
    if (!cdbio::db_open(path, h, error)) {
        if (error.rfind(path, 0) != 0) fuzz::fault("open error does not name the file: " + error);
        return 0;
    }
    cdbio::DbBuilder loaded;
    if (!cdbio::db_load(path, loaded, error)) fuzz::fault("db_open accepts what db_load refuses: " + error);
    for (int mode : {0, 1}) {
        int rc = 0;
        std::string report = fuzz::print(mode, h, &rc);
        if (rc != 1) fuzz::fault("PrintVOD returned " + std::to_string(rc));
        fuzz::LineStats stats;
        std::string why = fuzz::check_report(report, false, &stats);
        if (!why.empty()) fuzz::fault(std::string(mode == 1 ? "short" : "full") + " printout: " + why);
        fuzz::note_stats(stats, "printout");
    }
    int rc = 0;
    std::string self = fuzz::print_delta(1, h, h, path, path, &rc);
    if (rc != 1) fuzz::fault("PrintDeltaVOD returned " + std::to_string(rc));
    std::string why = fuzz::check_report(self, true, nullptr);
    if (!why.empty()) fuzz::fault("delta: " + why);
    cdbio::db_close(h);
    return 0;
}
