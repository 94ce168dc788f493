// Files that the own reader once read otherwise than SQLite: each case is
// loaded by the own reader under SQLite's lock (Backend::own), by the
// default path (the own reader with the library behind it) and by the
// library alone, and the results must agree.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "cdbio/tools/builder.h"
#include "cdbio/lib/format.h"
#include "cdbio/sqlite/sqlite_reader.h"
#include "support/read_back.h"
#include "support/testdb.h"

using cdbio::DbBuilder;
using cdbio::format::Backend;
using testsupport::load;
using testsupport::Loaded;
using testsupport::read_file;
using testsupport::same_content;
using testsupport::temp_path;
using testsupport::write_file;
namespace fs = std::filesystem;

namespace {

// The own reader and the default path give what the library gives: the
// same content, or the library's refusal (the own reader may refuse where
// the library reads; the default path then reads).
void expect_as_library(const std::string& path, const std::string& as_link = "") {
    const std::string p = as_link.empty() ? path : as_link;
    Loaded lib = load(p, Backend::sqlite3), own = load(p, Backend::own), both = load(p, Backend::own_then_sqlite3);
    EXPECT_EQ(both.ok, lib.ok) << both.error << " / " << lib.error;
    if (!lib.ok) {
        EXPECT_FALSE(own.ok);
        EXPECT_EQ(both.error, lib.error);
        return;
    }
    EXPECT_TRUE(same_content(both.content, lib.content));
    if (own.ok) {
        EXPECT_TRUE(same_content(own.content, lib.content));
    } else {
        EXPECT_EQ(own.error.rfind(p + ": cannot read (", 0), 0u) << own.error;
    }
}

DbBuilder small_content() {
    DbBuilder b;
    b.words(10, 0, 0, {1, 2, 3});
    b.setting("country_code", 49);
    b.device(3, 7);
    return b;
}

int64_t query_int(const std::string& path, const std::string& sql) {
    sqlite3* db = nullptr;
    sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr);
    sqlite3_stmt* st = nullptr;
    int64_t v = -1;
    if (sqlite3_prepare_v2(db, sql.c_str(), -1, &st, nullptr) == SQLITE_OK && sqlite3_step(st) == SQLITE_ROW) {
        v = sqlite3_column_int64(st, 0);
    }
    sqlite3_finalize(st);
    sqlite3_close(db);
    return v;
}

uint32_t be32(const std::string& s, size_t at) {
    return uint32_t{static_cast<uint8_t>(s[at])} << 24 | uint32_t{static_cast<uint8_t>(s[at + 1])} << 16 |
           uint32_t{static_cast<uint8_t>(s[at + 2])} << 8 | static_cast<uint8_t>(s[at + 3]);
}
void put_be32(std::string& s, size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) s[at + static_cast<size_t>(i)] = static_cast<char>(v >> (24 - 8 * i));
}

// A database in WAL mode whose last commits are in its log, not in the file.
void write_with_log(const std::string& path, const DbBuilder& before, const std::string& change) {
    ASSERT_TRUE(before.write(path));
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(path.c_str(), &db), SQLITE_OK);
    sqlite3_db_config(db, SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 1, nullptr);
    ASSERT_EQ(sqlite3_exec(db, ("PRAGMA journal_mode = WAL; PRAGMA wal_autocheckpoint = 0; " + change).c_str(), nullptr,
                           nullptr, nullptr),
              SQLITE_OK)
        << sqlite3_errmsg(db);
    sqlite3_close(db);
    ASSERT_GT(fs::file_size(path + "-wal"), 32u);
}

// Sets the database size that the log's last commit frame names, with the
// checksums of that frame and those after it made anew.
void set_commit_size(const std::string& wal_path, uint32_t pages) {
    std::string w = read_file(wal_path);
    const uint32_t page_size = be32(w, 8);
    const bool big = (be32(w, 0) & 1) != 0;
    auto word = [&](size_t at) {
        return big ? be32(w, at)
                   : uint32_t{static_cast<uint8_t>(w[at + 3])} << 24 | uint32_t{static_cast<uint8_t>(w[at + 2])} << 16 |
                         uint32_t{static_cast<uint8_t>(w[at + 1])} << 8 | static_cast<uint8_t>(w[at]);
    };
    const size_t frame = 24 + page_size;
    const size_t frames = (w.size() - 32) / frame;
    size_t last = frames;
    for (size_t i = 0; i < frames; ++i) {
        if (be32(w, 32 + i * frame + 4) != 0) last = i;
    }
    ASSERT_LT(last, frames);
    put_be32(w, 32 + last * frame + 4, pages);
    uint32_t s0 = be32(w, 24), s1 = be32(w, 28);
    for (size_t i = 0; i < frames; ++i) {
        const size_t at = 32 + i * frame;
        auto sum = [&](size_t from, size_t n) {
            for (size_t k = 0; k < n; k += 8) {
                s0 += word(from + k) + s1;
                s1 += word(from + k + 4) + s0;
            }
        };
        sum(at, 8);
        sum(at + 24, page_size);
        put_be32(w, at + 16, s0);
        put_be32(w, at + 20, s1);
    }
    write_file(wal_path, w);
}

}  // namespace

// Statements that SQLite's parser rejects: SQLite refuses the file, and so
// does the own reader.
TEST(ReaderCases, SchemaStatementsThatSqliteRejects) {
    const char* const statements[] = {
        "CREATE UNIQUE TABLE extra(x)",     "CREATE TABLE extra(x DEFAULT -y)",
        "CREATE TABLE extra(x DEFAULT +y)", "CREATE TABLE extra(x PRIMARY KEY) WITHOUT \"ROWID\"",
        "CREATE TABLE extra(x) /*",         "CREATE TABLE extra(x) /",
    };
    for (const char* sql : statements) {
        SCOPED_TRACE(sql);
        const std::string path = temp_path("rejected.db");
        ASSERT_TRUE(small_content().write(path));
        std::string quoted = sql;
        for (size_t i = 0; (i = quoted.find('\'', i)) != std::string::npos; i += 2) quoted.insert(i, 1, '\'');
        testsupport::exec_sql(path,
                              "CREATE TABLE extra(x PRIMARY KEY) WITHOUT ROWID; PRAGMA writable_schema = ON; "
                              "UPDATE sqlite_schema SET sql = '" +
                                  quoted + "' WHERE name = 'extra';");
        Loaded lib = load(path, Backend::sqlite3);
        EXPECT_FALSE(lib.ok);
        expect_as_library(path);
    }
}

// A payload size of nine bytes: SQLite reads seven bits of each, the ninth
// too, and keeps 32 bits. Written both ways: as the value that SQLite
// reads, and as the value of a plain 9-byte varint.
TEST(ReaderCases, NineBytePayloadSize) {
    const std::string source = temp_path("payload-source.db");
    DbBuilder content = small_content();
    content.bytes(20, 1, 0, std::vector<uint8_t>(150, 0x5A), 1);
    ASSERT_TRUE(content.write(source));
    const int64_t root = query_int(source, "SELECT rootpage FROM sqlite_schema WHERE name = 'records'");
    const uint32_t page_size = static_cast<uint32_t>(query_int(source, "PRAGMA page_size"));
    ASSERT_GT(root, 1);
    const std::string original = read_file(source);
    for (const bool as_sqlite : {true, false}) {
        SCOPED_TRACE(as_sqlite ? "SQLite's reading" : "a plain varint");
        std::string s = original;
        const size_t page = static_cast<size_t>(root - 1) * page_size;
        auto u8 = [&](size_t at) { return static_cast<uint8_t>(s[at]); };
        ASSERT_EQ(u8(page), 0x0A);  // an index leaf: the records table is WITHOUT ROWID
        const size_t cells = size_t{u8(page + 3)} << 8 | u8(page + 4);
        size_t content_start = size_t{u8(page + 5)} << 8 | u8(page + 6);
        bool patched = false;
        for (size_t i = 0; i < cells; ++i) {
            const size_t ptr = page + 8 + 2 * i;
            const size_t cell = page + (size_t{u8(ptr)} << 8 | u8(ptr + 1));
            if (u8(cell) < 0x80) continue;  // the record with the long blob has a 2-byte size
            const uint32_t size = uint32_t{u8(cell) & 0x7Fu} << 7 | (u8(cell + 1) & 0x7Fu);
            ASSERT_GE(size, 128u);
            ASSERT_LT(size, 256u);
            // SQLite: bits 7 and up in the eighth byte, the low seven in the
            // ninth. A plain varint: bits 8 and up in the eighth, the low
            // eight in the ninth.
            std::string sized(8, '\x80');
            sized += static_cast<char>(as_sqlite ? 0x80 | (size & 0x7F) : size & 0xFF);
            sized[7] = static_cast<char>(0x80 | (as_sqlite ? size >> 7 : size >> 8));
            const std::string cell_bytes = sized + s.substr(cell + 2, size);
            content_start -= cell_bytes.size();
            s.replace(page + content_start, cell_bytes.size(), cell_bytes);
            s[ptr] = static_cast<char>(content_start >> 8);
            s[ptr + 1] = static_cast<char>(content_start & 0xFF);
            s[page + 5] = static_cast<char>(content_start >> 8);
            s[page + 6] = static_cast<char>(content_start & 0xFF);
            patched = true;
        }
        ASSERT_TRUE(patched);
        const std::string path = temp_path("payload.db");
        write_file(path, s);
        expect_as_library(path);
    }
}

// Opened through a symbolic link, SQLite takes the journal and the log
// beside the link's target; a -journal that is a directory is SQLite's to
// judge.
TEST(ReaderCases, SymbolicLinksAndJournals) {
    const std::string dir = temp_path("target"), links = temp_path("links");
    fs::create_directories(dir);
    fs::create_directories(links);
    DbBuilder before = small_content();

    // The log beside the target holds a commit that the file lacks.
    const std::string logged = dir + "/logged.db";
    write_with_log(logged, before, "UPDATE devices SET type = 9;");
    fs::create_symlink(logged, links + "/logged.db");
    Loaded own = load(links + "/logged.db", Backend::own);
    ASSERT_TRUE(own.ok) << own.error;
    EXPECT_EQ(own.content.devices.at(3), 9);
    expect_as_library(logged, links + "/logged.db");

    // A hot journal beside the target: refused, naming that journal.
    const std::string hot = dir + "/hot.db";
    {
        // A write larger than the cache: SQLite writes the journal's header
        // and then the file.
        DbBuilder many = before;
        for (uint16_t i = 0; i < 300; ++i) many.bytes(30, i, 0, std::vector<uint8_t>(100, 1), 1);
        const std::string src = temp_path("hot-src.db");
        ASSERT_TRUE(many.write(src));
        sqlite3* db = nullptr;
        ASSERT_EQ(sqlite3_open(src.c_str(), &db), SQLITE_OK);
        ASSERT_EQ(sqlite3_exec(db, "PRAGMA cache_size = 1; BEGIN; UPDATE records SET data = zeroblob(700);", nullptr,
                               nullptr, nullptr),
                  SQLITE_OK);
        write_file(hot, read_file(src));
        write_file(hot + "-journal", read_file(src + "-journal"));
        ASSERT_NE(read_file(hot + "-journal")[0], 0);
        sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
        sqlite3_close(db);
    }
    fs::create_symlink(hot, links + "/hot.db");
    own = load(links + "/hot.db", Backend::own);
    EXPECT_FALSE(own.ok);
    EXPECT_NE(own.error.find("the rollback journal " + hot + "-journal"), std::string::npos) << own.error;
    expect_as_library(hot, links + "/hot.db");

    // A directory named as the journal.
    const std::string odd = dir + "/odd.db";
    ASSERT_TRUE(before.write(odd));
    fs::create_directory(odd + "-journal");
    expect_as_library(odd);
}

// SQLite reads through a -wal file whenever there is one, also beside a
// file whose header names a rollback journal.
TEST(ReaderCases, LogBesideARollbackHeader) {
    const std::string path = temp_path("rollback-header.db");
    write_with_log(path, small_content(), "UPDATE devices SET type = 9;");
    std::string bytes = read_file(path);
    bytes[18] = bytes[19] = 1;
    write_file(path, bytes);
    fs::remove(path + "-shm");
    Loaded own = load(path, Backend::own);
    ASSERT_TRUE(own.ok) << own.error;
    EXPECT_EQ(own.content.devices.at(3), 9);
    expect_as_library(path);
}

// A commit frame that makes the database far larger than the file and the
// log: the own reader takes no more memory than its input and leaves the
// file to the library, which reads it.
TEST(ReaderCases, LogCommitClaimingAHugeDatabase) {
    const std::string path = temp_path("claims.db");
    write_with_log(path, small_content(), "UPDATE devices SET type = 5;");
    set_commit_size(path + "-wal", 200000);  // 800 MB of 4 KiB pages from about 20 KB
    Loaded own = load(path, Backend::own);
    EXPECT_FALSE(own.ok);
    EXPECT_NE(own.error.find("not supported"), std::string::npos) << own.error;
    expect_as_library(path);
    Loaded both = load(path, Backend::own_then_sqlite3);
    ASSERT_TRUE(both.ok) << both.error;
    EXPECT_EQ(both.content.devices.at(3), 5);
}

// Files over 1 GiB (sparse here). SQLite reads the pages that the header
// counts, and so does the own reader; where the header does not count them
// (its change counters disagree), the whole file is the database, which the
// own reader declines as not supported and the library behind it reads.
TEST(ReaderCases, FileOverOneGibGoesToTheLibrary) {
    for (const bool counted : {true, false}) {
        SCOPED_TRACE(counted ? "pages counted by the header" : "pages not counted");
        const std::string path = temp_path("big.db");
        ASSERT_TRUE(small_content().write(path));
        if (!counted) {
            std::string bytes = read_file(path);
            put_be32(bytes, 92, be32(bytes, 24) + 1);
            write_file(path, bytes);
        }
        fs::resize_file(path, (uint64_t{1} << 30) + 65536);
        Loaded own = load(path, Backend::own);
        if (counted) {
            EXPECT_TRUE(own.ok) << own.error;
        } else {
            EXPECT_FALSE(own.ok);
            EXPECT_NE(own.error.find("not supported: file larger than 1 GiB"), std::string::npos) << own.error;
        }
        Loaded both = load(path, Backend::own_then_sqlite3);
        ASSERT_TRUE(both.ok) << both.error;
        EXPECT_TRUE(same_content(both.content, load(path, Backend::sqlite3).content));
        fs::remove(path);
    }
}

// A sparse file of exactly 1 GiB that holds a few pages: a load takes
// memory for the pages that the header counts, not for the file's length,
// and reads under an address-space limit of 800 MB. Sanitizers reserve far
// more address space than that, so their builds skip it.
TEST(ReaderCases, SparseFileTakesMemoryForItsPagesOnly) {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    GTEST_SKIP() << "address-space limit under a sanitizer";
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer) || __has_feature(memory_sanitizer)
    GTEST_SKIP() << "address-space limit under a sanitizer";
#endif
#endif
    const std::string path = temp_path("sparse.db");
    ASSERT_TRUE(small_content().write(path));
    fs::resize_file(path, uint64_t{1} << 30);
    for (Backend backend : {Backend::own, Backend::own_then_sqlite3}) {
        int report[2];
        ASSERT_EQ(pipe(report), 0);
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            struct rlimit limit {};
            limit.rlim_cur = limit.rlim_max = 800u << 20;
            if (setrlimit(RLIMIT_AS, &limit) != 0) _exit(2);
            Loaded l = load(path, backend);
            const std::string said = l.ok ? "ok" : l.error;
            if (write(report[1], said.data(), said.size()) < 0) _exit(3);
            _exit(l.ok && l.content.devices.count(3) == 1 ? 0 : 1);
        }
        close(report[1]);
        std::string said;
        char buf[512];
        ssize_t n;
        while ((n = read(report[0], buf, sizeof buf)) > 0) said.append(buf, static_cast<size_t>(n));
        close(report[0]);
        int status = 0;
        waitpid(child, &status, 0);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0)
            << "backend " << static_cast<int>(backend) << ": " << said << " (status " << status << ")";
    }
    fs::remove(path);
}

// Closing any descriptor of a file drops every POSIX lock that the process
// holds on it. A load must leave the shared lock of another connection of
// this process in place; another process sees it.
TEST(ReaderCases, LoadsKeepTheLocksOfOtherConnections) {
    const std::string path = temp_path("shared.db");
    ASSERT_TRUE(small_content().write(path));
    write_file(path + "-journal", "");  // an empty journal is no hot journal
    sqlite3* reader = nullptr;
    ASSERT_EQ(sqlite3_open(path.c_str(), &reader), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(reader, "BEGIN; SELECT count(*) FROM records;", nullptr, nullptr, nullptr), SQLITE_OK);
    auto shared_lock_seen = [&] {
        const pid_t child = fork();
        if (child == 0) {
            const int fd = ::open(path.c_str(), O_RDWR);
            struct flock lock {};
            lock.l_type = F_WRLCK;
            lock.l_whence = SEEK_SET;
            lock.l_start = 0x40000002;  // SQLite's shared range
            lock.l_len = 510;
            _exit(fd >= 0 && ::fcntl(fd, F_GETLK, &lock) == 0 && lock.l_type == F_RDLCK ? 0 : 1);
        }
        int status = 0;
        waitpid(child, &status, 0);
        return WIFEXITED(status) && WEXITSTATUS(status) == 0;
    };
    ASSERT_TRUE(shared_lock_seen());
    for (Backend backend : {Backend::own, Backend::own_then_sqlite3, Backend::sqlite3}) {
        Loaded l = load(path, backend);
        EXPECT_TRUE(l.ok) << l.error;
        EXPECT_TRUE(shared_lock_seen()) << "after a load by backend " << static_cast<int>(backend);
    }
    sqlite3_exec(reader, "COMMIT", nullptr, nullptr, nullptr);
    sqlite3_close(reader);
}

namespace {

// Makes the second record with an overflow chain on the records table's
// leaf (a WITHOUT ROWID table: an index leaf) point to the chain of the
// first, whose payload is as long.
void share_overflow_chain(const std::string& path) {
    const int64_t root = query_int(path, "SELECT rootpage FROM sqlite_schema WHERE name = 'records'");
    const size_t page_size = static_cast<size_t>(query_int(path, "PRAGMA page_size"));
    std::string s = read_file(path);
    auto u8 = [&](size_t at) { return static_cast<uint8_t>(s[at]); };
    const size_t page = static_cast<size_t>(root - 1) * page_size;
    ASSERT_EQ(u8(page), 0x0A);
    const size_t u = page_size - u8(20);
    const size_t max_local = (u - 12) * 64 / 255 - 23, min_local = (u - 12) * 32 / 255 - 23;
    std::vector<size_t> pointers;
    for (size_t i = 0, cells = size_t{u8(page + 3)} << 8 | u8(page + 4); i < cells; ++i) {
        const size_t cell = page + (size_t{u8(page + 8 + 2 * i)} << 8 | u8(page + 9 + 2 * i));
        size_t payload = 0, n = 0;
        do payload = payload << 7 | (u8(cell + n) & 0x7Fu);
        while (u8(cell + n++) >= 0x80);
        if (payload <= max_local) continue;
        size_t local = min_local + (payload - min_local) % (u - 4);
        if (local > max_local) local = min_local;
        pointers.push_back(cell + n + local);
    }
    ASSERT_GE(pointers.size(), 2u);
    s.replace(pointers[1], 4, s.substr(pointers[0], 4));
    write_file(path, s);
}

}  // namespace

// Files whose every structure SQLite reads but that the own reader refuses:
// the default path reads them with the library, as the library alone does.
TEST(ReaderCases, WhatTheOwnReaderRefusesTheLibraryJudges) {
    struct Case {
        const char* name;
        const char* sql;                    // applied to the file first
        void (*patch)(const std::string&);  // then this, where given
    };
    const Case cases[] = {
        {"two records on one overflow chain", "", share_overflow_chain},
        {"an autoindex row naming another table",
         "CREATE TABLE extra(a PRIMARY KEY, b); PRAGMA writable_schema = ON;"
         "UPDATE sqlite_schema SET tbl_name = 'devices' WHERE name = 'sqlite_autoindex_extra_1';",
         nullptr},
        {"two extra tables on one root page",
         "CREATE TABLE x1(a); CREATE TABLE x2(a); PRAGMA writable_schema = ON;"
         "UPDATE sqlite_schema SET rootpage = (SELECT rootpage FROM sqlite_schema WHERE name = 'x1')"
         " WHERE name = 'x2';",
         nullptr},
        {"an index on sqlite_sequence",
         "CREATE TABLE t(id INTEGER PRIMARY KEY AUTOINCREMENT, name); INSERT INTO t(name) VALUES ('a');"
         "CREATE INDEX seq_name ON t(name); PRAGMA writable_schema = ON;"
         "UPDATE sqlite_schema SET tbl_name = 'sqlite_sequence',"
         " sql = 'CREATE INDEX seq_name ON sqlite_sequence(name)' WHERE name = 'seq_name';",
         nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = temp_path("judged.db");
        DbBuilder content = small_content();
        content.bytes(40, 1, 0, std::vector<uint8_t>(6000, 0x11), 1);
        content.bytes(40, 2, 0, std::vector<uint8_t>(6000, 0x22), 1);
        ASSERT_TRUE(content.write(path));
        if (*c.sql != '\0') testsupport::exec_sql(path, c.sql);
        if (c.patch != nullptr) c.patch(path);
        Loaded own = load(path, Backend::own), lib = load(path, Backend::sqlite3);
        EXPECT_FALSE(own.ok);
        ASSERT_TRUE(lib.ok) << lib.error;
        expect_as_library(path);
    }
}

// SQLite's length limit of a row's record: a row over it is refused, by
// SQLite and by the own reader alike, and one at it is read. Here the
// limit is lowered around a record of about 2,000 bytes.
TEST(ReaderCases, RecordsOverTheLengthLimit) {
    const std::string path = temp_path("long.db");
    DbBuilder content = small_content();
    content.bytes(50, 0, 0, std::vector<uint8_t>(2000, 0x44), 1);
    ASSERT_TRUE(content.write(path));
    int refused = 0, read = 0;
    for (int limit = 1995; limit <= 2015; ++limit) {
        SCOPED_TRACE(limit);
        sqlite3* db = nullptr;
        ASSERT_EQ(sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr), SQLITE_OK);
        sqlite3_limit(db, SQLITE_LIMIT_LENGTH, limit);
        const int rc = sqlite3_exec(db, "SELECT item, index1, index2, count, data FROM records NOT INDEXED", nullptr,
                                    nullptr, nullptr);
        ASSERT_TRUE(rc == SQLITE_OK || rc == SQLITE_TOOBIG) << sqlite3_errmsg(db);
        sqlite3_close(db);
        cdbio::sqlite_reader::Database own;
        own.set_length_limit(static_cast<uint64_t>(limit));
        std::string reason;
        ASSERT_TRUE(own.open(path, reason)) << reason;
        const bool scanned = own.scan(
            "records", {"item", "index1", "index2", "count", "data"}, [](const auto*) { return true; }, reason);
        EXPECT_EQ(scanned, rc == SQLITE_OK) << reason;
        if (!scanned) {
            EXPECT_NE(reason.find("too big"), std::string::npos) << reason;
        }
        (rc == SQLITE_OK ? read : refused)++;
    }
    EXPECT_GT(refused, 0);
    EXPECT_GT(read, 0);
}

namespace {

// A file system under SQLite that does what a checkpoint may do while a
// load reads the database file at once: when a read of the main database
// file asks for more than one page from its start, the file is first cut
// to cut_to bytes (SQLite itself reads a page at a time, of 4 KiB here).
// Everything else goes to the default file system.
struct CuttingVfs {
    static inline sqlite3_vfs* base = nullptr;
    static inline sqlite3_vfs vfs{};
    static inline sqlite3_io_methods methods{};
    static inline std::string path;
    static inline uint64_t cut_to = 0;
    static inline int cuts = 0;

    struct File {
        sqlite3_file shim;
        sqlite3_file* real;
        bool main;
    };
    static sqlite3_file* real(sqlite3_file* f) { return reinterpret_cast<File*>(f)->real; }

    static int open(sqlite3_vfs*, const char* name, sqlite3_file* opened, int open_flags, int* out_flags) {
        File* file = reinterpret_cast<File*>(opened);
        file->real = reinterpret_cast<sqlite3_file*>(reinterpret_cast<char*>(opened) + sizeof(File));
        file->main = (open_flags & SQLITE_OPEN_MAIN_DB) != 0;
        file->shim.pMethods = nullptr;
        const int rc = base->xOpen(base, name, file->real, open_flags, out_flags);
        if (file->real->pMethods == nullptr) return rc;
        set_methods(*file->real->pMethods);
        file->shim.pMethods = &methods;
        return rc;
    }

    static void set_methods(const sqlite3_io_methods& of) {
        methods = of;
        methods.xClose = [](sqlite3_file* f) { return real(f)->pMethods->xClose(real(f)); };
        methods.xRead = [](sqlite3_file* f, void* out, int n, sqlite3_int64 at) {
            if (reinterpret_cast<File*>(f)->main && at == 0 && n > 4096 && cut_to > 0) {
                if (::truncate(path.c_str(), static_cast<off_t>(cut_to)) == 0) ++cuts;
            }
            return real(f)->pMethods->xRead(real(f), out, n, at);
        };
        methods.xWrite = [](sqlite3_file* f, const void* in, int n, sqlite3_int64 at) {
            return real(f)->pMethods->xWrite(real(f), in, n, at);
        };
        methods.xTruncate = [](sqlite3_file* f, sqlite3_int64 n) { return real(f)->pMethods->xTruncate(real(f), n); };
        methods.xSync = [](sqlite3_file* f, int flags) { return real(f)->pMethods->xSync(real(f), flags); };
        methods.xFileSize = [](sqlite3_file* f, sqlite3_int64* n) { return real(f)->pMethods->xFileSize(real(f), n); };
        methods.xLock = [](sqlite3_file* f, int l) { return real(f)->pMethods->xLock(real(f), l); };
        methods.xUnlock = [](sqlite3_file* f, int l) { return real(f)->pMethods->xUnlock(real(f), l); };
        methods.xCheckReservedLock = [](sqlite3_file* f, int* out) {
            return real(f)->pMethods->xCheckReservedLock(real(f), out);
        };
        methods.xFileControl = [](sqlite3_file* f, int op, void* arg) {
            return real(f)->pMethods->xFileControl(real(f), op, arg);
        };
        methods.xSectorSize = [](sqlite3_file* f) { return real(f)->pMethods->xSectorSize(real(f)); };
        methods.xDeviceCharacteristics = [](sqlite3_file* f) {
            return real(f)->pMethods->xDeviceCharacteristics(real(f));
        };
        methods.xShmMap = [](sqlite3_file* f, int region, int size, int extend, void volatile** out) {
            return real(f)->pMethods->xShmMap(real(f), region, size, extend, out);
        };
        methods.xShmLock = [](sqlite3_file* f, int offset, int n, int flags) {
            return real(f)->pMethods->xShmLock(real(f), offset, n, flags);
        };
        methods.xShmBarrier = [](sqlite3_file* f) { real(f)->pMethods->xShmBarrier(real(f)); };
        methods.xShmUnmap = [](sqlite3_file* f, int del) { return real(f)->pMethods->xShmUnmap(real(f), del); };
        methods.xFetch = [](sqlite3_file* f, sqlite3_int64 at, int n, void** out) {
            return real(f)->pMethods->xFetch(real(f), at, n, out);
        };
        methods.xUnfetch = [](sqlite3_file* f, sqlite3_int64 at, void* p) {
            return real(f)->pMethods->xUnfetch(real(f), at, p);
        };
    }

    // Installed as the default file system for the life of the object.
    CuttingVfs() {
        base = sqlite3_vfs_find(nullptr);
        vfs = *base;
        vfs.zName = "cutting";
        vfs.szOsFile = static_cast<int>(sizeof(File)) + base->szOsFile;
        vfs.xOpen = open;
        sqlite3_vfs_register(&vfs, 1);
    }
    ~CuttingVfs() {
        sqlite3_vfs_unregister(&vfs);
        sqlite3_vfs_register(base, 1);
    }
};

}  // namespace

// In WAL mode with auto-vacuum, a commit that shrinks the database leaves
// the file longer than the snapshot until a checkpoint cuts it, which may
// happen while a load reads the file. The load reads the pages of the
// snapshot, not the file's length, and reads what SQLite reads.
TEST(ReaderCases, ShrinkingLogCutByACheckpoint) {
    const std::string path = temp_path("shrinking.db");
    DbBuilder content = small_content();
    for (uint16_t i = 0; i < 200; ++i) content.bytes(60, i, 0, std::vector<uint8_t>(300, 0x33), 1);
    ASSERT_TRUE(content.write(path));
    testsupport::exec_sql(path, "PRAGMA auto_vacuum = FULL; VACUUM;");
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(path.c_str(), &db), SQLITE_OK);
    sqlite3_db_config(db, SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 1, nullptr);
    ASSERT_EQ(sqlite3_exec(db,
                           "PRAGMA journal_mode = WAL; PRAGMA wal_autocheckpoint = 0; DELETE FROM records WHERE "
                           "item = 60 AND index1 >= 10;",
                           nullptr, nullptr, nullptr),
              SQLITE_OK)
        << sqlite3_errmsg(db);
    sqlite3_close(db);
    const uint64_t pages = static_cast<uint64_t>(query_int(path, "PRAGMA page_count"));
    const uint64_t page_size = static_cast<uint64_t>(query_int(path, "PRAGMA page_size"));
    ASSERT_EQ(page_size, 4096u);
    ASSERT_GT(fs::file_size(path), (pages + 4) * page_size) << "the file is longer than the snapshot";
    DbBuilder expected = small_content();
    for (uint16_t i = 0; i < 10; ++i) expected.bytes(60, i, 0, std::vector<uint8_t>(300, 0x33), 1);
    {
        CuttingVfs cutting;
        CuttingVfs::path = path;
        CuttingVfs::cut_to = pages * page_size;
        CuttingVfs::cuts = 0;
        Loaded own = load(path, Backend::own);
        ASSERT_TRUE(own.ok) << own.error;
        EXPECT_TRUE(same_content(own.content, expected));
        EXPECT_EQ(CuttingVfs::cuts, 1);
        CuttingVfs::cut_to = 0;
    }
    EXPECT_EQ(fs::file_size(path), pages * page_size) << "the file was cut while it was read";
    expect_as_library(path);
}
