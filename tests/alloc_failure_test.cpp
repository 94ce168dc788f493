// Memory running out at the C entry points: each allocation of a sample
// open, print and delta fails in turn (operator new and SQLite's
// allocator, counted by this program). Every call then returns 0, keeps
// nothing allocated and touches no file; once no allocation fails, the
// call gives the very report it gives without the hook.
#include <sqlite3.h>

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <new>
#include <string>

#include "cdbio.h"
#include "dbprint.h"
#include "support/testdb.h"

namespace {

// Allocations until the one that fails (-1: none fails), and the blocks of
// operator new not yet freed.
std::atomic<long> countdown{-1};
std::atomic<long> live_blocks{0};

bool allocation_allowed() {
    if (countdown.load() < 0) return true;
    return countdown.fetch_sub(1) != 0;
}

[[gnu::noinline]] void* allocate(std::size_t n) {
    if (!allocation_allowed()) return nullptr;
    void* p = std::malloc(n == 0 ? 1 : n);
    if (p != nullptr) ++live_blocks;
    return p;
}

// Out of line: the replaced operators pair malloc with free, which the
// compiler would take for a mismatch once inlined.
[[gnu::noinline]] void release(void* p) {
    if (p == nullptr) return;
    --live_blocks;
    std::free(p);
}

// SQLite's allocator around its default one.
sqlite3_mem_methods default_methods;

void* sqlite_malloc(int n) { return allocation_allowed() ? default_methods.xMalloc(n) : nullptr; }
void* sqlite_realloc(void* p, int n) { return allocation_allowed() ? default_methods.xRealloc(p, n) : nullptr; }

const bool sqlite_hooked = [] {
    sqlite3_mem_methods m{};
    if (sqlite3_config(SQLITE_CONFIG_GETMALLOC, &m) != SQLITE_OK) return false;
    default_methods = m;
    m.xMalloc = sqlite_malloc;
    m.xRealloc = sqlite_realloc;
    return sqlite3_config(SQLITE_CONFIG_MALLOC, &m) == SQLITE_OK;
}();

}  // namespace

void* operator new(std::size_t n) {
    if (void* p = allocate(n)) return p;
    throw std::bad_alloc();
}
void* operator new[](std::size_t n) {
    if (void* p = allocate(n)) return p;
    throw std::bad_alloc();
}
void* operator new(std::size_t n, const std::nothrow_t&) noexcept { return allocate(n); }
void* operator new[](std::size_t n, const std::nothrow_t&) noexcept { return allocate(n); }
void operator delete(void* p) noexcept { release(p); }
void operator delete[](void* p) noexcept { release(p); }
void operator delete(void* p, std::size_t) noexcept { release(p); }
void operator delete[](void* p, std::size_t) noexcept { release(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { release(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { release(p); }

namespace {

namespace fs = std::filesystem;
using testsupport::read_file;
using testsupport::temp_path;

std::string sample_db() { return std::string(DBPRINT_TEST_BINARY_DIR) + "/sample/sample.db"; }

struct Memory {
    long blocks;
    sqlite3_int64 sqlite;
    bool operator==(const Memory& o) const { return blocks == o.blocks && sqlite == o.sqlite; }
};

Memory in_use() { return Memory{live_blocks.load(), sqlite3_memory_used()}; }

// Runs call with the n-th allocation failing (0: the first), for n = 0, 1, ...
// until a run needs fewer. A failed run must return 0 with nothing kept
// and no file at out; the first run without a failure must succeed and
// leave what check accepts. Returns the number of allocations of that run.
long fail_each_allocation(
    const std::function<int()>& call, const std::string& out, const std::function<void()>& check,
    const std::function<void()>& undo = [] {}) {
    for (long n = 0;; ++n) {
        const Memory before = in_use();
        countdown = n;
        const int result = call();
        const bool failed_one = countdown.load() < 0;
        countdown = -1;
        if (!failed_one) {
            EXPECT_EQ(result, 1) << "no allocation failed, yet the call failed";
            check();
            undo();
            EXPECT_TRUE(in_use() == before) << "after the successful run";
            return n;
        }
        if (result != 0) {
            // A failure that the call got over: then the result is whole.
            check();
            undo();
        }
        const Memory after = in_use();
        EXPECT_EQ(after.blocks, before.blocks) << "allocation " << n << " failed: blocks kept";
        EXPECT_EQ(after.sqlite, before.sqlite) << "allocation " << n << " failed: SQLite memory kept";
        if (result == 0) {
            EXPECT_FALSE(fs::exists(out)) << "allocation " << n << " failed: " << out << " touched";
        }
        if (::testing::Test::HasFailure()) return n;
        fs::remove(out);
    }
}

class AllocationFailure : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(sqlite_hooked) << "SQLite's allocator cannot be replaced here"; }
};

TEST_F(AllocationFailure, OpenFailsCleanly) {
    const std::string path = sample_db();
    cdbio_db db = 0;
    char error[512];
    // Once, for what the library sets up on its first open.
    ASSERT_EQ(cdbio_open_database(path.c_str(), &db, error, sizeof error), 1) << error;
    cdbio_close_database(db);
    const std::string out = temp_path("report.txt");
    ASSERT_EQ(cdbio_open_database(path.c_str(), &db, error, sizeof error), 1) << error;
    ASSERT_EQ(PrintVOD(0, db, out.c_str()), 1);
    cdbio_close_database(db);
    const std::string report = read_file(out);
    fs::remove(out);
    // SQLite gets over a few failures of its own (a cache it does without):
    // the database it then opens prints the same report.
    const long n =
        fail_each_allocation([&] { return cdbio_open_database(path.c_str(), &db, error, sizeof error); }, out,
                             [&] {
                                 EXPECT_EQ(PrintVOD(0, db, out.c_str()), 1);
                                 EXPECT_EQ(read_file(out), report);
                             },
                             [&] {
                                 cdbio_close_database(db);
                                 fs::remove(out);
                             });
    EXPECT_GT(n, 100);
}

TEST_F(AllocationFailure, PrintAndDeltaFailCleanly) {
    const std::string path = sample_db();
    const std::string other = temp_path("other.db");
    ASSERT_TRUE(testsupport::named_entry_db("Front desk").write(other));
    cdbio_db first = 0, second = 0;
    char error[512];
    ASSERT_EQ(cdbio_open_database(path.c_str(), &first, error, sizeof error), 1) << error;
    ASSERT_EQ(cdbio_open_database(other.c_str(), &second, error, sizeof error), 1) << error;

    const std::string out = temp_path("report.txt");
    for (int mode : {0, 1}) {
        SCOPED_TRACE(mode);
        ASSERT_EQ(PrintVOD(mode, first, out.c_str()), 1);
        const std::string report = read_file(out);
        fs::remove(out);
        EXPECT_GE(fail_each_allocation([&] { return PrintVOD(mode, first, out.c_str()); }, out,
                                       [&] { EXPECT_EQ(read_file(out), report); }),
                  2);

        ASSERT_EQ(PrintDeltaVOD(mode, second, first, other.c_str(), path.c_str(), out.c_str()), 1);
        const std::string delta = read_file(out);
        fs::remove(out);
        EXPECT_GE(fail_each_allocation(
                      [&] { return PrintDeltaVOD(mode, second, first, other.c_str(), path.c_str(), out.c_str()); }, out,
                      [&] { EXPECT_EQ(read_file(out), delta); }),
                  2);
    }
    cdbio_close_database(first);
    cdbio_close_database(second);
}

}  // namespace
