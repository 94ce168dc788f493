// Writes the seed corpus of fuzz_reader_diff: database files written by the
// SQLite library in many layouts, each with the tables of the format.
//   fuzz_reader_seeds DIR
#include <sqlite3.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "cdbio/lib/format.h"
#include "fuzz/reader_diff.h"
#include "fuzz/support.h"

namespace {

// One layout: settings run before the tables are made, statements after the
// rows are in.
struct Seed {
    // Goes into both the scratch file name and the output file name, so it must be distinct: a
    // repeated name would overwrite the earlier seed.
    const char* name;
    const char* before;            // page size, auto_vacuum, journal mode
    // Runs while the tables are still empty, so its indexes fill and its triggers fire as the rows
    // go in.
    const char* extra;             // more schema objects
    // Runs after the rows are committed, because VACUUM fails inside a transaction.
    const char* after;             // deletes, VACUUM, ...
    int records;                   // rows of records, of growing size
    int blob;                      // bytes of the largest record
    int reserved;                  // reserved bytes at the end of each page
    bool keep_wal;                 // the write-ahead log goes into the input
    // Entries that leave this out get null, and write_seed then uses kTablesSql.
    const char* tables = nullptr;  // the tables, when not the builder's
};

// The tables declared in other ways: other column and key orders, quoted
// names, WITHOUT ROWID, STRICT, generated columns, defaults and checks.
constexpr const char* kOtherTables =
    "CREATE TABLE \"records\"([data] BLOB, `count` INT, \"index2\" INTEGER, extra TEXT DEFAULT 'x, y',"
    " index1 INTEGER, item INTEGER, PRIMARY KEY (index2, \"ITEM\" DESC, index1 COLLATE BINARY)) WITHOUT ROWID;"
    "CREATE TABLE settings(value INTEGER CHECK (value IS NOT NULL), name TEXT PRIMARY KEY) WITHOUT ROWID;"
    "CREATE TABLE devices(type INTEGER, /* comment, with a ( */ number INT PRIMARY KEY);"
    "CREATE TABLE port_map( -- ports\n logical INTEGER, assigned INTEGER, slot INTEGER NOT NULL,"
    " port INTEGER, sub_port INTEGER, CONSTRAINT c CHECK (slot >= 0 AND slot BETWEEN 0 AND 255)) STRICT;"
    "CREATE TABLE phy_ports(twice INTEGER GENERATED ALWAYS AS (slot * 2) VIRTUAL, slot INTEGER,"
    " plus INTEGER AS (slot + 1) STORED, position INTEGER, phy_port INTEGER);"
    "CREATE TABLE other(id INTEGER PRIMARY KEY AUTOINCREMENT, v REAL DEFAULT (-1.5), w TEXT COLLATE NOCASE);"
    "CREATE INDEX covering ON port_map(slot, port, sub_port, assigned, logical);"
    "CREATE VIEW v AS SELECT item, count * 2 AS twice FROM records WHERE data IS NOT NULL;";

// Rowid aliases and keys that are not.
constexpr const char* kAliasTables =
    "CREATE TABLE records(item INTEGER NOT NULL, index1 INTEGER NOT NULL, index2 INTEGER NOT NULL,"
    " count INTEGER NOT NULL, data BLOB NOT NULL, PRIMARY KEY (item, index1, index2));"
    "CREATE TABLE settings(name TEXT, value INTEGER NOT NULL, PRIMARY KEY (name DESC));"
    "CREATE TABLE devices(number integer primary key autoincrement, type INTEGER);"
    "CREATE TABLE port_map(slot, port, sub_port, assigned, logical);"
    "CREATE TABLE phy_ports(slot INTEGER, position INTEGER, phy_port INTEGER PRIMARY KEY DESC);";

// An empty string in a statement field means nothing to run. In "freelist" the delete runs without
// auto_vacuum, so emptied pages stay in the file on the free list, while "vacuum" rebuilds the
// file without them. In "wal" automatic checkpoints are off, so the log still holds the changes
// when write_seed reads it.
constexpr Seed kSeeds[] = {
    {"small-512", "PRAGMA page_size = 512;", "", "", 20, 40, 0, false},
    {"overflow-512", "PRAGMA page_size = 512;", "", "", 12, 3000, 0, false},
    {"tall-1024", "PRAGMA page_size = 1024;", "", "", 300, 60, 0, false},
    {"plain-4096", "PRAGMA page_size = 4096;", "", "", 60, 500, 0, false},
    {"big-32768", "PRAGMA page_size = 32768;", "", "", 4, 40000, 0, false},
    {"autovacuum-full", "PRAGMA page_size = 1024; PRAGMA auto_vacuum = FULL;", "",
     "DELETE FROM records WHERE item % 3 = 0;", 80, 900, 0, false},
    {"autovacuum-incremental", "PRAGMA page_size = 1024; PRAGMA auto_vacuum = INCREMENTAL;", "",
     "DELETE FROM records WHERE item % 2 = 0; PRAGMA incremental_vacuum(2);", 80, 900, 0, false},
    {"freelist", "PRAGMA page_size = 512;", "", "DELETE FROM records WHERE item % 2 = 1;", 100, 700, 0, false},
    {"vacuum", "PRAGMA page_size = 1024;", "", "DELETE FROM records WHERE item < 20; VACUUM;", 60, 400, 0, false},
    {"reserved-32", "PRAGMA page_size = 1024;", "", "", 40, 1500, 32, false},
    {"wal", "PRAGMA page_size = 1024; PRAGMA journal_mode = WAL; PRAGMA wal_autocheckpoint = 0;", "",
     "UPDATE records SET count = 2 WHERE item % 4 = 0;", 30, 300, 0, true},
    {"objects", "PRAGMA page_size = 1024;",
     "CREATE TABLE extra(id INTEGER PRIMARY KEY AUTOINCREMENT, note TEXT DEFAULT 'n', v REAL CHECK (v >= 0));"
     "CREATE INDEX by_type ON devices(type);"
     "CREATE UNIQUE INDEX by_logical ON port_map(logical, assigned DESC);"
     "CREATE VIEW big AS SELECT item, count FROM records WHERE count > 1;"
     "CREATE TRIGGER t AFTER INSERT ON devices BEGIN UPDATE settings SET value = value + 1 WHERE name = 's1'; END;"
     "CREATE TRIGGER u BEFORE DELETE ON records WHEN old.count > 3 BEGIN SELECT RAISE(ABORT, 'kept'); END;",
     "INSERT INTO extra(note, v) VALUES ('a', 1.5), ('b', 2);", 30, 200, 0, false},
    {"index-view", "PRAGMA page_size = 512;",
     "CREATE INDEX by_slot ON phy_ports(slot COLLATE NOCASE, phy_port);"
     "CREATE VIEW v AS SELECT * FROM devices;",
     "", 20, 100, 0, false},
    {"other-tables", "PRAGMA page_size = 1024;", "", "", 30, 1500, 0, false, kOtherTables},
    {"other-tables-autovacuum", "PRAGMA page_size = 512; PRAGMA auto_vacuum = FULL;", "", "", 20, 2000, 0, false,
     kOtherTables},
    {"alias-tables", "PRAGMA page_size = 4096;", "", "", 30, 200, 0, false, kAliasTables},
};

// Runs every statement in sql, stopping at the first that fails and printing the message with the
// whole text. Empty text succeeds, which lets write_seed pass the unused fields of a Seed
// unchecked.
bool exec(sqlite3* db, const std::string& sql) {
    char* msg = nullptr;
    if (sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &msg) == SQLITE_OK) return true;
    std::fprintf(stderr, "fuzz_reader_seeds: %s\n%s\n", msg ? msg : "", sql.c_str());
    sqlite3_free(msg);
    return false;
}

// Builds the database in a scratch file through one connection, then copies its bytes to dir. Each
// step runs only if those before it succeeded, and on a failed statement nothing is written to
// dir.
bool write_seed(const std::string& dir, const Seed& s) {
    std::string path = fuzz::scratch_path(std::string("seed-") + s.name + ".db");
    // Leftovers of an earlier run must go: with an old database in place the CREATE TABLE
    // statements would fail, and an old log or journal could be applied to the new file.
    for (const char* suffix : {"", "-wal", "-shm", "-journal"}) std::filesystem::remove(path + suffix);
    sqlite3* db = nullptr;
    if (sqlite3_open(path.c_str(), &db) != SQLITE_OK) return false;
    bool ok = true;
    if (s.reserved) {
        // A copy, since the call takes a pointer to a writable int and stores the previous value
        // there, while s is const.
        int n = s.reserved;
        ok = sqlite3_file_control(db, "main", SQLITE_FCNTL_RESERVE_BYTES, &n) == SQLITE_OK;
    }
    // The order matters: page size and auto_vacuum must be set before the first table is created,
    // and the extra objects refer to the tables.
    ok = ok && exec(db, s.before) && exec(db, cdbio::format::kHeaderSql) &&
         exec(db, s.tables ? s.tables : cdbio::format::kTablesSql) && exec(db, s.extra);
    std::string rows = "BEGIN;";
    // Each insert text ends in an open "VALUES (", which this closes; values must balance their
    // own parentheses, as randomblob(...) does.
    auto row = [&](const char* insert, const std::string& values) { rows += insert + values + ");"; };
    for (int i = 0; i < s.records; ++i) {
        // Sizes grow evenly from 1 to blob + 1 in integer steps: 4 records with blob 40000 give 1,
        // 13334, 26667 and 40001 bytes. A single record takes the other branch, which avoids
        // dividing by zero.
        int bytes = s.records > 1 ? 1 + s.blob * i / (s.records - 1) : s.blob;
        // The item differs in each row, so the primary key never repeats. The count runs from 1 to
        // 200 and starts over: row 199 gets 200, row 200 gets 1.
        row("INSERT INTO records(item, index1, index2, count, data) VALUES (",
            std::to_string(i) + ", " + std::to_string(i * 7) + ", 0, " + std::to_string(1 + i % 200) + ", randomblob(" +
                std::to_string(bytes) + ")");
    }
    for (int i = 0; i < 12; ++i) {
        const std::string n = std::to_string(i);
        row("INSERT INTO settings(name, value) VALUES (", "'s" + n + "', " + std::to_string(i * 1000));
        // In "objects" each device insert also adds 1 to setting s1 by trigger. Device 0 comes
        // before s1 exists, so s1 goes from 1000 to 1011 over the other eleven.
        row("INSERT INTO devices(number, type) VALUES (", std::to_string(i * 5) + ", " + std::to_string(i % 9));
        row("INSERT INTO port_map(slot, port, sub_port, assigned, logical) VALUES (",
            "1, " + n + ", 0, 1, " + std::to_string(500 + i));
        // The phy_port values 100 to 111 must stay distinct, as kAliasTables makes that column the
        // primary key.
        row("INSERT INTO phy_ports(slot, position, phy_port) VALUES (", "2, " + n + ", " + std::to_string(100 + i));
    }
    row("INSERT INTO settings(name, value) VALUES (", "'country_code', 49");
    rows += "COMMIT;";
    ok = ok && exec(db, rows) && exec(db, s.after);
    // Read while the connection is still open: closing the last one checkpoints the log into the
    // database and deletes it.
    std::string bytes = fuzz::read_file(path);
    // The marker lets the fuzz target split the input again into the database and its log.
    if (s.keep_wal) bytes += fuzz::kWalMarker + fuzz::read_file(path + "-wal");
    // Closed before ok is tested, so a failed statement does not leak the connection.
    sqlite3_close(db);
    if (!ok) return false;
    if (!s.keep_wal) bytes = fuzz::read_file(path);  // closed: everything is in the file
    std::string out = dir + "/" + s.name + ".db";
    return fuzz::write_file(out, reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: fuzz_reader_seeds DIR\n");
        return 2;
    }
    std::filesystem::create_directories(argv[1]);
    int bad = 0;
    // A failed seed adds 1 and the loop goes on, so one bad layout does not hold back the others.
    // With 16 seeds and one failure, 15 files are reported and the exit code is 1.
    for (const Seed& s : kSeeds) bad += !write_seed(argv[1], s);
    std::printf("fuzz_reader_seeds: %zu files\n", std::size(kSeeds) - static_cast<size_t>(bad));
    return bad == 0 ? 0 : 1;
}
