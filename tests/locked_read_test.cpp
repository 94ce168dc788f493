// Reading a database file while another process writes it: every load
// gives the content of one commit (never records of two), none fails, loads
// keep coming however busy the writer, and a writer that holds its lock is
// waited for. DBPRINT_STRESS_SECONDS sets how long each mode is loaded under
// the writer (default 1.5 s; the long form runs from scripts/fuzz-long.sh).
#include <gtest/gtest.h>
#include <signal.h>
#include <sqlite3.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "cdbio/tools/builder.h"
#include "cdbio/tools/load.h"
#include "cdbio/lib/format.h"
#include "support/testdb.h"

using cdbio::DbBuilder;
using cdbio::format::Backend;
using testsupport::temp_path;

namespace {

constexpr int kRecords = 3000;
constexpr size_t kDataSize = 40;  // 3000 records of 40 bytes: about 40 pages

// The modes of the writer: the journal, and whether commits change the
// database's size.
struct Mode {
    const char* name;
    bool wal;
    bool shrinking;  // auto-vacuum, and records of 40 and 200 bytes in turn
};
constexpr Mode kModes[] = {
    {"rollback", false, false},
    {"WAL", true, false},
    // Each commit shrinks or grows the file; a checkpoint after a commit
    // that shrank it cuts the file's end off.
    {"WAL, shrinking", true, true},
};

// The length of every record's data in generation g.
size_t data_size(int g, bool shrinking) { return shrinking && g % 2 == 0 ? 5 * kDataSize : kDataSize; }

// The content of commit g: every record's data and the setting "generation"
// name g.
DbBuilder generation(int g, bool shrinking = false) {
    DbBuilder b;
    for (int i = 0; i < kRecords; ++i) {
        b.bytes(static_cast<uint16_t>(100 + i % 50), static_cast<uint16_t>(i / 50), 0,
                std::vector<uint8_t>(data_size(g, shrinking), static_cast<uint8_t>(g)), 1);
    }
    b.setting("generation", g);
    return b;
}

// The generation of a load, or -1 when its records belong to more than one.
int generation_of(const DbBuilder& content, bool shrinking = false) {
    auto it = content.settings.find("generation");
    if (it == content.settings.end() || content.records.size() != kRecords) return -1;
    const auto g = static_cast<uint8_t>(it->second);
    const std::vector<uint8_t> data(data_size(g, shrinking), g);
    for (const auto& [key, record] : content.records) {
        if (record.data != data) return -1;
    }
    return static_cast<int>(it->second);
}

void sql(sqlite3* db, const std::string& text) {
    char* message = nullptr;
    if (sqlite3_exec(db, text.c_str(), nullptr, nullptr, &message) != SQLITE_OK) {
        std::fprintf(stderr, "writer: %s: %s\n", text.c_str(), message ? message : "?");
        _exit(3);
    }
}

// Writes generation g in the transaction that db has open.
void put_generation(sqlite3* db, int g, bool shrinking = false) {
    const std::vector<uint8_t> data(data_size(g, shrinking), static_cast<uint8_t>(g));
    sqlite3_stmt* st = nullptr;
    if (sqlite3_prepare_v2(db, "UPDATE records SET data = ?1", -1, &st, nullptr) != SQLITE_OK) _exit(3);
    sqlite3_bind_blob(st, 1, data.data(), static_cast<int>(data.size()), SQLITE_STATIC);
    if (sqlite3_step(st) != SQLITE_DONE) _exit(3);
    sqlite3_finalize(st);
    sql(db, "UPDATE settings SET value = " + std::to_string(g) + " WHERE name = 'generation'");
}

// The writer, in a process of its own: commits generation after generation,
// each one rewriting every record, until it is killed. In WAL mode it
// checkpoints often, and now and then restarts and truncates the log; when
// shrinking, after every commit.
[[noreturn]] void write_generations(const std::string& path, const Mode& mode) {
    const bool wal = mode.wal;
    sqlite3* db = nullptr;
    if (sqlite3_open(path.c_str(), &db) != SQLITE_OK) _exit(2);
    sqlite3_busy_timeout(db, 10000);
    sql(db, "PRAGMA synchronous = OFF");
    if (wal) sql(db, "PRAGMA wal_autocheckpoint = 50");
    for (int g = 1;; ++g) {
        sql(db, "BEGIN IMMEDIATE");
        put_generation(db, g % 250 + 1, mode.shrinking);
        sql(db, "COMMIT");
        if (mode.shrinking) {
            // A checkpoint soon after each commit: after one that shrank the
            // database, it cuts the file while loads read it.
            usleep(300);
            sql(db, "PRAGMA wal_checkpoint(PASSIVE)");
        }
        usleep(2000);
        if (wal && g % 7 == 0)
            sql(db, g % 21 == 0 ? "PRAGMA wal_checkpoint(TRUNCATE)" : "PRAGMA wal_checkpoint(RESTART)");
    }
}

double stress_seconds() {
    const char* s = std::getenv("DBPRINT_STRESS_SECONDS");
    return s != nullptr ? std::atof(s) : 1.5;
}

}  // namespace

// Loads per second that every mode keeps up under the writer, far below
// what a loaded machine gives (hundreds; under the sanitizers, more than a
// hundred): a load that waits for the writer's commits falls below it.
constexpr double kMinLoadsPerSecond = 20;

// The writer rewrites every record in each commit: a load that mixes two
// commits shows records of two generations.
TEST(LockedRead, NoLoadMixesTwoCommits) {
    for (const Mode& mode : kModes) {
        SCOPED_TRACE(mode.name);
        const bool wal = mode.wal;
        const std::string path = temp_path("stress.db");
        ASSERT_TRUE(generation(1, mode.shrinking).write(path));
        testsupport::exec_sql(path, std::string(mode.shrinking ? "PRAGMA auto_vacuum = FULL; VACUUM; " : "") +
                                        (wal ? "PRAGMA journal_mode = WAL" : "PRAGMA journal_mode = DELETE"));
        const pid_t writer = fork();
        ASSERT_GE(writer, 0);
        if (writer == 0) write_generations(path, mode);
        int loads = 0, torn = 0, failed = 0, changes = 0, last = -1;
        std::string first_error;
        const auto start = std::chrono::steady_clock::now();
        const auto end = start + std::chrono::duration<double>(stress_seconds());
        while (std::chrono::steady_clock::now() < end) {
            DbBuilder content;
            cdbio::format::BuilderSink sink(content);
            std::string error;
            ++loads;
            if (!cdbio::format::read_file(path, sink, error, Backend::own)) {
                if (first_error.empty()) first_error = error;
                ++failed;
                continue;
            }
            const int g = generation_of(content, mode.shrinking);
            if (g < 0) ++torn;
            if (g != last) ++changes;
            last = g;
        }
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        kill(writer, SIGKILL);
        int status = 0;
        waitpid(writer, &status, 0);
        EXPECT_TRUE(WIFSIGNALED(status)) << "the writer stopped early: " << status;
        std::printf("%s: %d loads, %d generations seen, %d torn, %d failed, %.0f loads per second\n", mode.name, loads,
                    changes, torn, failed, loads / seconds);
        EXPECT_EQ(torn, 0);
        EXPECT_EQ(failed, 0) << first_error;
        EXPECT_GE(loads / seconds, kMinLoadsPerSecond);
        // The writer did commit while the loads ran.
        EXPECT_GT(changes, 1);
    }
}

// A writer that holds the exclusive lock for a second: the load waits for
// its commit and reads what it committed.
TEST(LockedRead, AWriterHoldingTheLockIsWaitedFor) {
    const std::string path = temp_path("held.db");
    ASSERT_TRUE(generation(1).write(path));
    int ready[2];
    ASSERT_EQ(pipe(ready), 0);
    const pid_t writer = fork();
    ASSERT_GE(writer, 0);
    if (writer == 0) {
        sqlite3* db = nullptr;
        if (sqlite3_open(path.c_str(), &db) != SQLITE_OK) _exit(2);
        sql(db, "BEGIN EXCLUSIVE");
        put_generation(db, 2);
        if (write(ready[1], "x", 1) != 1) _exit(4);
        usleep(1000000);
        sql(db, "COMMIT");
        _exit(0);
    }
    char c = 0;
    ASSERT_EQ(read(ready[0], &c, 1), 1);
    const auto start = std::chrono::steady_clock::now();
    DbBuilder content;
    cdbio::format::BuilderSink sink(content);
    std::string error;
    EXPECT_TRUE(cdbio::format::read_file(path, sink, error, Backend::own)) << error;
    const double waited = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    EXPECT_EQ(generation_of(content), 2);
    EXPECT_GT(waited, 0.5);
    int status = 0;
    waitpid(writer, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    close(ready[0]);
    close(ready[1]);
}
