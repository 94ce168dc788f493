// Test host of the library: opens two databases, writes their printouts and
// their delta into OUT_DIR and reports every failure through its exit status.
//
//   dbprint_host OUT_DIR FIRST_DB SECOND_DB
//
// The Windows build loads dbprint.dll and cdbio.dll by name and resolves
// their functions with GetProcAddress, as the administration program does;
// the native build calls the same functions linked in, so that both write
// comparable reports.
#include <cstdio>
#include <string>

#include "cdbio.h"
#include "dbprint.h"

#ifdef _WIN32
#include <windows.h>
#endif

namespace {

using PrintFn = int(DBPRINT_CALL*)(int32_t, dbprint_db, const char*);
using DeltaFn = int(DBPRINT_CALL*)(int32_t, dbprint_db, dbprint_db, const char*, const char*, const char*);
using OpenFn = int(CDBIO_CALL*)(const char*, cdbio_db*, char*, size_t);
using CloseFn = void(CDBIO_CALL*)(cdbio_db);

// Filled once by load() and then passed to open_db() and the runs in main(), so both builds go
// through the same calls whichever way the functions were found.
struct Api {
    PrintFn print = nullptr;
    DeltaFn delta = nullptr;
    OpenFn open = nullptr;
    CloseFn close = nullptr;
};

// Any count above zero turns the exit status into 1 at the end of main().
int failures = 0;

// Reports and counts but does not stop, so one run can show several problems; the caller decides
// whether going on makes sense.
void failure(const std::string& what) {
    std::fprintf(stderr, "dbprint_host: %s\n", what.c_str());
    ++failures;
}

#ifdef _WIN32
// F is deduced from the Api field passed as out, so the field's type sets the signature; nothing
// checks it against the DLL. A missing export leaves out null.
template <typename F>
bool resolve(HMODULE dll, const char* dll_name, const char* name, F& out) {
    FARPROC p = GetProcAddress(dll, name);
    if (p == nullptr) failure(std::string(dll_name) + " does not export " + name);
    out = reinterpret_cast<F>(reinterpret_cast<void*>(p));
    return p != nullptr;
}

HMODULE load_dll(const char* name) {
    HMODULE dll = LoadLibraryA(name);
    if (dll == nullptr) failure(std::string("cannot load ") + name + " (error " + std::to_string(GetLastError()) + ")");
    return dll;
}

bool load(Api& api) {
    HMODULE print = load_dll("dbprint.dll");
    HMODULE db = load_dll("cdbio.dll");
    // Tested only after both loads, so that two missing DLLs are both reported.
    if (print == nullptr || db == nullptr) return false;
    bool ok = resolve(print, "dbprint.dll", "PrintVOD", api.print);
    // resolve() stands left of && so that it runs even after an earlier miss, and each missing
    // export gets its own message.
    ok = resolve(print, "dbprint.dll", "PrintDeltaVOD", api.delta) && ok;
    ok = resolve(db, "cdbio.dll", "cdbio_open_database", api.open) && ok;
    ok = resolve(db, "cdbio.dll", "cdbio_close_database", api.close) && ok;
    return ok;
}
#else
bool load(Api& api) {
    // The initializers go by position and must keep the order of Api's fields.
    api = Api{PrintVOD, PrintDeltaVOD, cdbio_open_database, cdbio_close_database};
    return true;
}
#endif

bool open_db(const Api& api, const char* path, dbprint_db& db) {
    // Starts non-empty so that the check after a successful open can tell whether the call cleared
    // the buffer.
    char error[512] = "x";
    if (api.open(path, &db, error, sizeof error) != 1) {
        failure(std::string("cannot open ") + path + ": " + error);
        return false;
    }
    // Counts as a failure yet returns true: the printouts still run, but the exit status will be
    // 1.
    if (db == 0 || error[0] != '\0') failure(std::string("odd result of opening ") + path);
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 4) {
        std::fprintf(stderr, "usage: dbprint_host OUT_DIR FIRST_DB SECOND_DB\n");
        return 2;
    }
    const std::string out = std::string(argv[1]) + "/";
    const char* first_path = argv[2];
    const char* second_path = argv[3];

    Api api;
    if (!load(api)) return 1;
    dbprint_db first = 0, second = 0;
    if (!open_db(api, first_path, first) || !open_db(api, second_path, second)) return 1;
    if (first == second) failure("both databases have the same handle");

    // db is read only when delta is false; a delta run takes both handles and both paths from
    // main().
    struct Run {
        const char* file;
        int mode;
        bool delta;
        dbprint_db db;
    };
    const Run runs[] = {
        {"full.txt", 0, false, first}, {"short.txt", 1, false, first},      {"second.txt", 0, false, second},
        {"delta.txt", 0, true, first}, {"delta_short.txt", 1, true, first},
    };
    for (const Run& r : runs) {
        std::string path = out + r.file;
        int result = r.delta ? api.delta(r.mode, first, second, first_path, second_path, path.c_str())
                             : api.print(r.mode, r.db, path.c_str());
        if (result != 1)
            failure(std::string(r.delta ? "PrintDeltaVOD" : "PrintVOD") + " for " + r.file + " returned " +
                    std::to_string(result));
    }

    // Failures are reported, not hidden: a missing database, an output file
    // that cannot be created.
    char error[64];
    dbprint_db none = 0;
    // rfind from position 0 can match only at the start, so this is a prefix test. The buffer is
    // read only if the call returned 0.
    if (api.open("no-such-database.db", &none, error, sizeof error) != 0 ||
        std::string(error).rfind("no-such-database.db: ", 0) != 0) {
        failure("opening a missing database did not fail with its name");
    }
    // The failing print still needs an open handle, so it comes before the closes.
    std::string bad = out + "no-such-dir/report.txt";
    if (api.print(0, first, bad.c_str()) != 0) failure("PrintVOD into a missing directory did not return 0");

    api.close(first);
    api.close(second);
    api.close(second);  // unknown handles are ignored
    if (failures == 0) std::printf("dbprint_host: all runs succeeded\n");
    return failures == 0 ? 0 : 1;
}
