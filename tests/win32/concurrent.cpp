// The writer and the reader of the Windows test of reads during writes
// (tests/win32_concurrent_test.sh), two roles of one program:
//
//   dbprint_concurrent write DB JOURNAL_MODE READY STOP FIRST SECOND [PAUSE]
//       sets DB's journal mode, then commits the rows of FIRST and of SECOND
//       into DB in turn, one transaction each, PAUSE ms apart (default 10;
//       0: without pause), until the file STOP exists (at most 120 s);
//       READY is made after the first commit.
//   dbprint_concurrent hold DB SOURCE READY STOP SECONDS
//       takes an exclusive lock on DB (rollback journal), writes the rows of
//       SOURCE, makes READY and commits after SECONDS or once STOP exists.
//   dbprint_concurrent print DB OUT AFTER SECONDS REPORT...
//       waits for the file AFTER (unless "-"), then opens DB through cdbio.dll
//       and prints it in full with dbprint.dll into OUT, in a loop for
//       SECONDS (at least once); every report must equal one of the REPORT
//       files. Says how many equalled which, and the longest load.
//   dbprint_concurrent refused DB AFTER WORD
//       waits for AFTER, then opening DB must fail with a message holding WORD.
//   dbprint_concurrent utf16 SOURCE DB
//       writes SOURCE's schema, header and rows into a new DB in UTF-16 (a
//       file that the own reader leaves to SQLite).
//
// The writer links the same SQLite as cdbio.dll; the reader loads the DLLs
// by name, as the administration program does.
#include <windows.h>

#include <sqlite3.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "cdbio.h"
#include "dbprint.h"

namespace {

using Clock = std::chrono::steady_clock;

int fail(const std::string& what) {
    std::fprintf(stderr, "dbprint_concurrent: %s\n", what.c_str());
    return 1;
}

bool exists(const std::string& path) { return GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES; }

bool touch(const std::string& path) {
    std::FILE* f = std::fopen(path.c_str(), "wb");
    return f != nullptr && std::fclose(f) == 0;
}

// Waits for a file that another process makes, at most a minute.
bool wait_for(const std::string& path) {
    const auto end = Clock::now() + std::chrono::seconds(60);
    while (!exists(path)) {
        if (Clock::now() > end) return false;
        Sleep(5);
    }
    return true;
}

std::string slurp(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The writer's connection.
class Writer {
public:
    ~Writer() { sqlite3_close(db_); }

    bool open(const std::string& path, bool create = false) {
        const int flags = SQLITE_OPEN_READWRITE | (create ? SQLITE_OPEN_CREATE : 0);
        if (sqlite3_open_v2(path.c_str(), &db_, flags, nullptr) != SQLITE_OK) return false;
        // Readers hold their locks for a moment: wait for them.
        sqlite3_busy_timeout(db_, 30000);
        // The whole transaction stays in memory until its commit.
        return exec("PRAGMA cache_size = -65536");
    }

    bool exec(const std::string& sql) {
        char* message = nullptr;
        if (sqlite3_exec(db_, sql.c_str(), nullptr, nullptr, &message) == SQLITE_OK) return true;
        error_ = sql + ": " + (message ? message : sqlite3_errmsg(db_));
        sqlite3_free(message);
        return false;
    }

    // Every table's rows replaced by those of the attached database source.
    bool copy_from(const std::string& source) {
        static constexpr const char* kTables[] = {"records", "settings", "devices", "port_map", "phy_ports"};
        for (const char* t : kTables) {
            if (!exec(std::string("DELETE FROM main.") + t) ||
                !exec(std::string("INSERT INTO main.") + t + " SELECT * FROM " + source + "." + t)) {
                return false;
            }
        }
        return true;
    }

    const std::string& error() const { return error_; }
    sqlite3* handle() const { return db_; }

private:
    sqlite3* db_ = nullptr;
    std::string error_;
};

std::string quoted(const std::string& s) {
    std::string out = "'";
    for (char c : s) out += c == '\'' ? std::string("''") : std::string(1, c);
    return out + "'";
}

int write(const std::string& db, const std::string& mode, const std::string& ready, const std::string& stop,
          const std::string& first, const std::string& second, int pause_ms) {
    Writer w;
    if (!w.open(db)) return fail("cannot open " + db);
    if (!w.exec("PRAGMA journal_mode = " + mode) || !w.exec("ATTACH " + quoted(first) + " AS a") ||
        !w.exec("ATTACH " + quoted(second) + " AS b")) {
        return fail(w.error());
    }
    const auto end = Clock::now() + std::chrono::seconds(120);
    long commits = 0;
    while (!exists(stop) && Clock::now() < end) {
        if (!w.exec("BEGIN IMMEDIATE") || !w.copy_from(commits % 2 == 0 ? "b" : "a") || !w.exec("COMMIT")) {
            return fail(w.error());
        }
        if (++commits == 1 && !touch(ready)) return fail("cannot make " + ready);
        // A pause between commits lets the readers in (WAL readers need none).
        if (pause_ms > 0) Sleep(static_cast<DWORD>(pause_ms));
    }
    std::printf("dbprint_concurrent: %ld commits in %s mode\n", commits, mode.c_str());
    return 0;
}

// Runs fn(statement) for every row of sql on db; false when it fails.
template <class Fn>
bool each_row(sqlite3* db, const std::string& sql, Fn&& fn) {
    sqlite3_stmt* st = nullptr;
    if (sqlite3_prepare_v2(db, sql.c_str(), -1, &st, nullptr) != SQLITE_OK) return false;
    int rc;
    bool ok = true;
    while (ok && (rc = sqlite3_step(st)) == SQLITE_ROW) ok = fn(st);
    sqlite3_finalize(st);
    return ok && rc == SQLITE_DONE;
}

int utf16(const std::string& source, const std::string& db) {
    DeleteFileA(db.c_str());
    sqlite3* src = nullptr;
    if (sqlite3_open_v2(source.c_str(), &src, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
        sqlite3_close(src);
        return fail("cannot open " + source);
    }
    std::unique_ptr<sqlite3, int (*)(sqlite3*)> closer(src, sqlite3_close);
    Writer w;
    if (!w.open(db, true)) return fail("cannot open " + db);
    // Databases of two encodings cannot be attached to each other: the
    // schema, the header fields and the rows go through bound values.
    std::vector<std::string> tables, names;
    if (!each_row(src, "SELECT name, sql FROM sqlite_schema WHERE type = 'table' AND sql IS NOT NULL",
                  [&](sqlite3_stmt* st) {
                      names.emplace_back(reinterpret_cast<const char*>(sqlite3_column_text(st, 0)));
                      tables.emplace_back(reinterpret_cast<const char*>(sqlite3_column_text(st, 1)));
                      return true;
                  })) {
        return fail("cannot read the schema of " + source);
    }
    std::string header;
    for (const char* pragma : {"application_id", "user_version"}) {
        if (!each_row(src, std::string("PRAGMA ") + pragma, [&](sqlite3_stmt* st) {
                header += std::string("PRAGMA ") + pragma + " = " + std::to_string(sqlite3_column_int64(st, 0)) + ";";
                return true;
            })) {
            return fail(std::string("cannot read ") + pragma);
        }
    }
    if (!w.exec("PRAGMA encoding = 'UTF-16le'") || !w.exec("BEGIN")) return fail(w.error());
    for (size_t t = 0; t < tables.size(); ++t) {
        if (!w.exec(tables[t])) return fail(w.error());
        sqlite3_stmt* insert = nullptr;
        bool ok = each_row(src, "SELECT * FROM \"" + names[t] + "\"", [&](sqlite3_stmt* st) {
            const int n = sqlite3_column_count(st);
            if (insert == nullptr) {
                std::string sql = "INSERT INTO \"" + names[t] + "\" VALUES (?";
                for (int i = 1; i < n; ++i) sql += ", ?";
                if (sqlite3_prepare_v2(w.handle(), (sql + ")").c_str(), -1, &insert, nullptr) != SQLITE_OK)
                    return false;
            }
            for (int i = 0; i < n; ++i) sqlite3_bind_value(insert, i + 1, sqlite3_column_value(st, i));
            const bool done = sqlite3_step(insert) == SQLITE_DONE;
            sqlite3_reset(insert);
            return done;
        });
        sqlite3_finalize(insert);
        if (!ok) return fail("cannot copy the table " + names[t]);
    }
    if (!w.exec(header) || !w.exec("COMMIT")) return fail(w.error());
    return 0;
}

int hold(const std::string& db, const std::string& source, const std::string& ready, const std::string& stop,
         int seconds) {
    Writer w;
    if (!w.open(db)) return fail("cannot open " + db);
    if (!w.exec("PRAGMA journal_mode = DELETE") || !w.exec("ATTACH " + quoted(source) + " AS s") ||
        !w.exec("BEGIN EXCLUSIVE") || !w.copy_from("s")) {
        return fail(w.error());
    }
    if (!touch(ready)) return fail("cannot make " + ready);
    const auto end = Clock::now() + std::chrono::seconds(seconds);
    while (Clock::now() < end && !exists(stop)) Sleep(5);
    if (!w.exec("COMMIT")) return fail(w.error());
    return 0;
}

using PrintFn = int(DBPRINT_CALL*)(int32_t, dbprint_db, const char*);
using OpenFn = int(CDBIO_CALL*)(const char*, cdbio_db*, char*, size_t);
using CloseFn = void(CDBIO_CALL*)(cdbio_db);

struct Api {
    PrintFn print = nullptr;
    OpenFn open = nullptr;
    CloseFn close = nullptr;

    bool load() {
        HMODULE p = LoadLibraryA("dbprint.dll");
        HMODULE c = LoadLibraryA("cdbio.dll");
        if (p == nullptr || c == nullptr) return false;
        print = reinterpret_cast<PrintFn>(reinterpret_cast<void*>(GetProcAddress(p, "PrintVOD")));
        open = reinterpret_cast<OpenFn>(reinterpret_cast<void*>(GetProcAddress(c, "cdbio_open_database")));
        close = reinterpret_cast<CloseFn>(reinterpret_cast<void*>(GetProcAddress(c, "cdbio_close_database")));
        return print != nullptr && open != nullptr && close != nullptr;
    }
};

int print(const std::string& db, const std::string& out, const std::string& after, int seconds,
          const std::vector<std::string>& report_files) {
    Api api;
    if (!api.load()) return fail("cannot load dbprint.dll and cdbio.dll");
    std::vector<std::string> reports;
    for (const auto& f : report_files) reports.push_back(slurp(f));
    if (after != "-" && !wait_for(after)) return fail("no " + after + " within a minute");

    std::vector<int> seen(reports.size());
    const auto end = Clock::now() + std::chrono::seconds(seconds);
    int runs = 0;
    Clock::duration longest{};
    do {
        const auto start = Clock::now();
        char error[512] = "";
        cdbio_db handle = 0;
        if (api.open(db.c_str(), &handle, error, sizeof error) != 1) {
            return fail("run " + std::to_string(runs + 1) + ": cannot open: " + error);
        }
        const auto opened = Clock::now();
        longest = std::max(longest, opened - start);
        const int printed = api.print(0, handle, out.c_str());
        api.close(handle);
        if (printed != 1) return fail("PrintVOD returned " + std::to_string(printed));
        const std::string report = slurp(out);
        size_t i = 0;
        while (i < reports.size() && reports[i] != report) ++i;
        if (i == reports.size()) {
            std::rename(out.c_str(), (out + ".torn").c_str());
            return fail("run " + std::to_string(runs + 1) + ": the report (" + std::to_string(report.size()) +
                        " bytes, kept as " + out + ".torn) equals none of the committed states");
        }
        ++seen[i];
        ++runs;
        if (runs == 1) {
            std::printf(
                "dbprint_concurrent: first open took %lld ms\n",
                static_cast<long long>(std::chrono::duration_cast<std::chrono::milliseconds>(opened - start).count()));
        }
    } while (Clock::now() < end);
    std::printf("dbprint_concurrent: %d reports, each one of the committed states:", runs);
    for (size_t i = 0; i < seen.size(); ++i) std::printf(" %s %d", report_files[i].c_str(), seen[i]);
    std::printf("; the longest open took %lld ms\n",
                static_cast<long long>(std::chrono::duration_cast<std::chrono::milliseconds>(longest).count()));
    return 0;
}

int refused(const std::string& db, const std::string& after, const std::string& word) {
    Api api;
    if (!api.load()) return fail("cannot load dbprint.dll and cdbio.dll");
    if (!wait_for(after)) return fail("no " + after + " within a minute");
    const auto start = Clock::now();
    char error[512] = "";
    cdbio_db handle = 0;
    const int result = api.open(db.c_str(), &handle, error, sizeof error);
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
    if (result == 1) {
        api.close(handle);
        return fail("opening " + db + " succeeded, expected a refusal with \"" + word + "\"");
    }
    if (std::string(error).find(word) == std::string::npos) return fail("refused with \"" + std::string(error) + "\"");
    std::printf("dbprint_concurrent: refused after %lld ms: %s\n", static_cast<long long>(ms), error);
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    const std::vector<std::string> a(argv, argv + argc);
    const std::string role = argc > 1 ? a[1] : "";
    if (role == "write" && (argc == 8 || argc == 9)) {
        return write(a[2], a[3], a[4], a[5], a[6], a[7], argc == 9 ? std::stoi(a[8]) : 10);
    }
    if (role == "hold" && argc == 7) return hold(a[2], a[3], a[4], a[5], std::stoi(a[6]));
    if (role == "print" && argc >= 7) {
        return print(a[2], a[3], a[4], std::stoi(a[5]), std::vector<std::string>(a.begin() + 6, a.end()));
    }
    if (role == "refused" && argc == 5) return refused(a[2], a[3], a[4]);
    if (role == "utf16" && argc == 4) return utf16(a[2], a[3]);
    std::fprintf(stderr, "usage: see tests/win32/concurrent.cpp\n");
    return 2;
}
