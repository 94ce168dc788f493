// Fuzz target: the input describes two databases (see fuzz/support.h); both
// are written and opened, then printed full and short and compared by a
// delta, and every report is checked for its form. A delta of the first
// database with itself must find nothing, and a second full printout after
// the other runs must repeat the first byte for byte.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "cdbio/cdbio.h"
#include "fuzz/support.h"

namespace {

std::string checked(const std::string& report, int rc, bool delta, const char* what) {
    if (rc != 1) fuzz::fault(std::string(what) + " returned " + std::to_string(rc));
    fuzz::LineStats stats;
    std::string why = fuzz::check_report(report, delta, &stats);
    if (!why.empty()) fuzz::fault(std::string(what) + ": " + why);
    fuzz::note_stats(stats, what);
    return report;
}

// A delta of a database with itself holds the title block and nothing else:
// CR LF, the title line, CR LF CR LF.
void check_self_delta(const std::string& r) {
    bool ok = r.size() >= 6 && r.compare(0, 2, "\r\n") == 0 && r.compare(r.size() - 4, 4, "\r\n\r\n") == 0 &&
              r.find('\n', 2) == r.size() - 3;
    if (!ok) fuzz::fault("delta of a database with itself holds more than the title block");
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzz::key_universe();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::Databases d = fuzz::decode(data, size);
    const std::string first_path = fuzz::scratch_path("first.db");
    const std::string second_path = fuzz::scratch_path("second.db");
    uint32_t a = fuzz::open_built(d.first, first_path);
    uint32_t b = fuzz::open_built(d.second, second_path);
    if (a != 0 && b != 0) {
        int rc = 0;
        std::string full = fuzz::print(0, a, &rc);
        checked(full, rc, false, "full printout");
        std::string brief = fuzz::print(1, a, &rc);
        checked(brief, rc, false, "short printout");
        // The delta of the two databases, short or full as the input chooses.
        const int delta_mode = d.full_delta ? 0 : 1;
        std::string delta = fuzz::print_delta(delta_mode, a, b, first_path, second_path, &rc);
        checked(delta, rc, true, "delta");
        std::string self = fuzz::print_delta(1, a, a, first_path, first_path, &rc);
        check_self_delta(checked(self, rc, true, "delta of a database with itself"));
        // After the other runs, the same call gives the same bytes again.
        if (fuzz::print(0, a, &rc) != full) fuzz::fault("two full printouts differ");
    }
    if (a != 0) cdbio::db_close(a);
    if (b != 0) cdbio::db_close(b);
    if (cdbio::db_open_count() != 0) fuzz::fault("a database stayed open");
    return 0;
}
