// Fuzz target: the input is a database file, optionally followed by
// kWalMarker and the bytes of its write-ahead log. The SQLite library and
// the own reader both read it. The own reader may refuse more than the
// library (saying why it cannot read it), but never reads a file that the
// library refuses, and where both read it they give the same content. The
// default path (the own reader, the library behind it) decides as the
// library does.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

#include "cdbio/tools/builder.h"
#include "cdbio/tools/load.h"
#include "cdbio/lib/format.h"
#include "fuzz/reader_diff.h"
#include "fuzz/support.h"

namespace {

using cdbio::format::Backend;

struct Loaded {
    bool ok = false;
    std::string error;
    cdbio::DbBuilder content;
};

Loaded load(const std::string& path, Backend backend) {
    Loaded l;
    cdbio::format::BuilderSink sink(l.content);
    l.ok = cdbio::format::read_file(path, sink, l.error, backend);
    return l;
}

// The first difference of two contents, or "".
std::string difference(const cdbio::DbBuilder& a, const cdbio::DbBuilder& b) {
    if (a.records.size() != b.records.size()) return "number of records";
    for (auto ia = a.records.begin(), ib = b.records.begin(); ia != a.records.end(); ++ia, ++ib) {
        if (ia->first != ib->first) return "record keys";
        if (ia->second.count != ib->second.count || ia->second.data != ib->second.data) return "record contents";
    }
    if (a.settings != b.settings) return "settings";
    if (a.devices != b.devices) return "devices";
    if (a.port_maps != b.port_maps) return "port maps";
    if (a.phy_ports != b.phy_ports) return "physical ports";
    return "";
}

// How the two readers decided, over the run; printed at exit.
struct Outcomes {
    size_t both_read = 0, both_refuse = 0, own_declines = 0;
    Outcomes() {
        std::atexit([] {
            const Outcomes& o = outcomes();
            std::printf("dbprint fuzz: reader_diff: both read %zu, both refuse %zu, own reader declines %zu\n",
                        o.both_read, o.both_refuse, o.own_declines);
        });
    }
    static Outcomes& outcomes();
};
Outcomes& Outcomes::outcomes() {
    static Outcomes o;
    return o;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const std::string path = fuzz::scratch_path("diff.db");
    size_t db_size = size, wal_at = size;
    const size_t marker = std::strlen(fuzz::kWalMarker);
    for (size_t i = 0; i + marker <= size; ++i) {
        if (std::memcmp(data + i, fuzz::kWalMarker, marker) == 0) {
            db_size = i;
            wal_at = i + marker;
            break;
        }
    }
    // No file of an earlier input stays: a stale -shm would be trusted.
    for (const char* suffix : {"-wal", "-shm", "-journal"}) std::filesystem::remove(path + suffix);
    if (!fuzz::write_file(path, data, db_size)) fuzz::fault("cannot write " + path);
    if (wal_at < size && !fuzz::write_file(path + "-wal", data + wal_at, size - wal_at)) {
        fuzz::fault("cannot write " + path + "-wal");
    }
    // The own reader first: the library may create files beside the database.
    Loaded own = load(path, Backend::own);
    Loaded lib = load(path, Backend::sqlite3);
    if (own.error.rfind(path, 0) != 0 && !own.ok)
        fuzz::fault("own reader's error does not name the file: " + own.error);
    if (own.ok && !lib.ok) fuzz::fault("the own reader reads a file that the library refuses: " + lib.error);
    // A refusal of the decoder, not of a value that it read otherwise.
    if (!own.ok && lib.ok && own.error.find(": cannot read (") == std::string::npos) {
        fuzz::fault("the own reader refuses a file that the library reads, without saying why: " + own.error);
    }
    if (!own.ok) {
        Loaded both = load(path, Backend::own_then_sqlite3);
        if (both.ok != lib.ok) {
            fuzz::fault("the default path " + std::string(both.ok ? "reads" : "refuses") + " a file that the library " +
                        (lib.ok ? "reads" : "refuses") + ": " + both.error);
        }
        if (both.ok && !difference(both.content, lib.content).empty()) fuzz::fault("the default path reads otherwise");
    }
    Outcomes& o = Outcomes::outcomes();
    (own.ok ? o.both_read : lib.ok ? o.own_declines : o.both_refuse)++;
    static const bool show = std::getenv("DBPRINT_FUZZ_SHOW_DECLINES") != nullptr;
    if (show && !own.ok && lib.ok) std::printf("dbprint fuzz: declined: %s\n", own.error.c_str() + path.size());
    if (own.ok && lib.ok) {
        std::string what = difference(own.content, lib.content);
        if (!what.empty()) fuzz::fault("the readers differ in " + what);
    }
    return 0;
}
