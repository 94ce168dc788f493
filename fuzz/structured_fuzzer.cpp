// Fuzz target: the input describes two databases (see fuzz/support.h); both
// are written and opened, then printed full and short and compared by a
// delta, and every report is checked for its form. A delta of the first
// database with itself must find nothing, and a second full printout after
// the other runs must repeat the first byte for byte. The delta's events are
// checked against the report: sections before their rows, kinds with their
// lines, changed fields that lie in the lines and do differ. Most inputs
// print a few sections of each list, a fraction the whole lists (fuzz::Scope).
#include <cstdint>
#include <cstdlib>
#include <string>

#include "cdbio/lib/databases.h"
#include "fuzz/support.h"
#include "print/delta_events.h"

namespace {

// The scope of the input being run, named in every fault.
const fuzz::Scope* scope = nullptr;

[[noreturn]] void fault(const std::string& message) { fuzz::fault(message + " (" + fuzz::describe(*scope) + ")"); }

std::string checked(const std::string& report, int rc, bool delta, const char* what) {
    if (rc != 1) fault(std::string(what) + " returned " + std::to_string(rc));
    fuzz::LineStats stats;
    std::string why = fuzz::check_report(report, delta, &stats);
    if (!why.empty()) fault(std::string(what) + ": " + why);
    fuzz::note_stats(stats, what);
    return report;
}

// A delta of a database with itself holds the title block and nothing else:
// CR LF, the title line, CR LF CR LF.
void check_self_delta(const std::string& r) {
    bool ok = r.size() >= 6 && r.compare(0, 2, "\r\n") == 0 && r.compare(r.size() - 4, 4, "\r\n\r\n") == 0 &&
              r.find('\n', 2) == r.size() - 3;
    if (!ok) fault("delta of a database with itself holds more than the title block");
}

bool white(uint8_t c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; }

// Byte i of a line, blank past its end.
uint8_t at(const DeltaLine& l, size_t i) { return i < l.len ? l.bytes[i] : ' '; }

class EventCheck final : public DeltaSink {
public:
    void title(const uint8_t*, size_t) override {
        if (events_++ != 0) fault("delta events: the title is not the first event");
    }
    void section(uint16_t id, const char*, DeltaSide) override {
        ++events_;
        if (has_section_ && id == section_) fault("delta events: a section is announced twice in a row");
        section_ = id;
        has_section_ = true;
    }
    void gap() override { ++events_; }
    void context(const DeltaLine*, size_t count, DeltaKind) override {
        ++events_;
        if (count == 0 || count > 10) fault("delta events: a context block of " + std::to_string(count));
    }
    void row(const DeltaRow& r) override {
        ++events_;
        ++rows_;
        if (!has_section_ || r.section != section_) fault("delta events: a row outside its section");
        const bool has_old = r.kind != DeltaKind::added, has_new = r.kind != DeltaKind::removed;
        if ((r.old_line.bytes != nullptr) != has_old || (r.new_line.bytes != nullptr) != has_new)
            fault("delta events: a row's lines do not match its kind");
        if (r.kind != DeltaKind::changed) return;
        size_t last = 0;
        for (size_t i = 0; i < r.field_count; ++i) {
            const FieldRange f = r.fields[i];
            if (f.begin < last || f.end <= f.begin || f.end > std::max(r.old_line.len, r.new_line.len))
                fault("delta events: changed fields out of order or outside the lines");
            bool differ = false;
            for (size_t c = f.begin; c < f.end; ++c) differ |= at(r.old_line, c) != at(r.new_line, c);
            if (!differ || (white(at(r.old_line, f.begin)) && white(at(r.new_line, f.begin))))
                fault("delta events: a changed field that does not differ or starts blank");
            last = f.end;
        }
    }
    void end(bool differs) override {
        ++events_;
        ended_ = true;
        if (differs != (rows_ > 0)) fault("delta events: end's result does not match the rows");
    }
    size_t rows() const { return rows_; }
    bool ended() const { return ended_; }

private:
    size_t events_ = 0, rows_ = 0;
    uint16_t section_ = 0;
    bool has_section_ = false, ended_ = false;
};

void check_events(int mode, uint32_t a, uint32_t b, const std::string& pa, const std::string& pb,
                  const std::string& report) {
    EventCheck check;
    const fuzz::ScopedList list(scope, mode);
    if (!delta_events(mode, a, b, pa.c_str(), pb.c_str(), check) || !check.ended())
        fault("delta events: the comparison did not run to its end");
    // The title block alone is CR LF, the title, CR LF CR LF.
    const bool only_title = report.find('\n', 2) + 3 == report.size();
    if (only_title != (check.rows() == 0)) fault("delta events: rows do not match the report");
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzz::key_universe();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::Scope sc;
    fuzz::Databases d = fuzz::decode(data, size, &sc);
    scope = &sc;
    const std::string first_path = fuzz::scratch_path("first.db");
    const std::string second_path = fuzz::scratch_path("second.db");
    uint32_t a = fuzz::open_built(d.first, first_path);
    uint32_t b = fuzz::open_built(d.second, second_path);
    if (a != 0 && b != 0) {
        int rc = 0;
        std::string full = fuzz::print(0, a, &rc, &sc);
        checked(full, rc, false, "full printout");
        std::string brief = fuzz::print(1, a, &rc, &sc);
        checked(brief, rc, false, "short printout");
        // The delta of the two databases, short or full as the input chooses.
        const int delta_mode = d.full_delta ? 0 : 1;
        std::string delta = fuzz::print_delta(delta_mode, a, b, first_path, second_path, &rc, &sc);
        checked(delta, rc, true, "delta");
        check_events(delta_mode, a, b, first_path, second_path, delta);
        std::string self = fuzz::print_delta(1, a, a, first_path, first_path, &rc, &sc);
        check_self_delta(checked(self, rc, true, "delta of a database with itself"));
        // After the other runs, the same call gives the same bytes again.
        if (fuzz::print(0, a, &rc, &sc) != full) fault("two full printouts differ");
    }
    if (a != 0) cdbio::db_close(a);
    if (b != 0) cdbio::db_close(b);
    if (cdbio::db_open_count() != 0) fault("a database stayed open");
    scope = nullptr;
    return 0;
}
