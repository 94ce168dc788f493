// The own SQLite file reader against the SQLite library: the same files must
// load to the same contents, or be refused with the same messages; damaged
// files must be refused cleanly.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "cdbio/tools/builder.h"
#include "cdbio/lib/format.h"
#include "cdbio/sqlite/sqlite_reader.h"
#include "support/read_back.h"
#include "support/testdb.h"

using cdbio::DbBuilder;
using cdbio::format::Backend;
using cdbio::format::kHeaderSql;
using testsupport::load;
using testsupport::Loaded;
using testsupport::read_file;
using testsupport::same_content;
using testsupport::temp_path;
using testsupport::write_file;

namespace {

// Both backends load the file, to the same content.
void expect_both_load(const std::string& path, const DbBuilder* expected = nullptr) {
    Loaded lib = load(path, Backend::sqlite3);
    Loaded own = load(path, Backend::own);
    ASSERT_TRUE(lib.ok) << lib.error;
    ASSERT_TRUE(own.ok) << own.error;
    EXPECT_TRUE(same_content(lib.content, own.content));
    if (expected) {
        EXPECT_TRUE(same_content(*expected, own.content));
    }
}

// Content with many rows and payloads around and far beyond a page.
DbBuilder random_content(unsigned seed, size_t records, size_t max_blob) {
    std::mt19937 rng(seed);
    DbBuilder b;
    for (size_t i = 0; i < records; ++i) {
        std::vector<uint8_t> data(rng() % (max_blob + 1));
        for (auto& x : data) x = static_cast<uint8_t>(rng());
        b.bytes(static_cast<uint16_t>(rng() % 400), static_cast<uint16_t>(rng()), static_cast<uint16_t>(rng() % 3),
                std::move(data), static_cast<uint8_t>(1 + rng() % 255));
    }
    b.setting("country_code", 49);
    b.setting("", -1);
    b.setting(std::string(3000, 'n'), INT64_MIN);  // a key that overflows its page
    for (int i = 0; i < 150; ++i) b.setting("setting " + std::to_string(i), static_cast<int64_t>(rng()) << 20);
    for (int i = 0; i < 1500; ++i) b.device(static_cast<uint16_t>(rng()), static_cast<uint8_t>(rng() % 255));
    b.device(0, 0).device(65535, 254);
    for (int i = 0; i < 1200; ++i) {
        b.port_map(static_cast<uint8_t>(rng()), static_cast<uint8_t>(rng()), static_cast<uint8_t>(rng()),
                   static_cast<uint16_t>(rng()), static_cast<uint16_t>(rng()));
    }
    for (int i = 0; i < 600; ++i) {
        b.phy_port(static_cast<uint8_t>(rng()), static_cast<uint8_t>(rng()), static_cast<uint16_t>(rng()));
    }
    return b;
}

// An SQLite file written directly with the library, for schemas and page
// layouts that the builder does not write.
class SqlFile {
public:
    explicit SqlFile(const std::string& path) {
        std::filesystem::remove(path);
        EXPECT_EQ(sqlite3_open(path.c_str(), &db_), SQLITE_OK);
    }
    ~SqlFile() { close(); }
    void close() {
        if (db_) sqlite3_close(db_);
        db_ = nullptr;
    }
    sqlite3* db() const { return db_; }

    void exec(const std::string& sql) {
        char* msg = nullptr;
        EXPECT_EQ(sqlite3_exec(db_, sql.c_str(), nullptr, nullptr, &msg), SQLITE_OK) << (msg ? msg : "") << "\n" << sql;
        sqlite3_free(msg);
    }

    // Inserts the content by column names, whatever the tables' layouts.
    void insert(const DbBuilder& b) {
        exec("BEGIN");
        sqlite3_stmt* st = prepare("INSERT INTO records(item, index1, index2, count, data) VALUES (?, ?, ?, ?, ?)");
        for (const auto& [key, r] : b.records) {
            auto [item, i1, i2] = key;
            sqlite3_bind_int(st, 1, item);
            sqlite3_bind_int(st, 2, i1);
            sqlite3_bind_int(st, 3, i2);
            sqlite3_bind_int(st, 4, r.count);
            if (r.data.empty()) {
                sqlite3_bind_zeroblob(st, 5, 0);
            } else {
                sqlite3_bind_blob(st, 5, r.data.data(), static_cast<int>(r.data.size()), SQLITE_STATIC);
            }
            step(st);
        }
        sqlite3_finalize(st);
        st = prepare("INSERT INTO settings(name, value) VALUES (?, ?)");
        for (const auto& [name, value] : b.settings) {
            sqlite3_bind_text(st, 1, name.data(), static_cast<int>(name.size()), SQLITE_STATIC);
            sqlite3_bind_int64(st, 2, value);
            step(st);
        }
        sqlite3_finalize(st);
        st = prepare("INSERT INTO devices(number, type) VALUES (?, ?)");
        for (const auto& [number, type] : b.devices) {
            sqlite3_bind_int(st, 1, number);
            sqlite3_bind_int(st, 2, type);
            step(st);
        }
        sqlite3_finalize(st);
        st = prepare("INSERT INTO port_map(slot, port, sub_port, assigned, logical) VALUES (?, ?, ?, ?, ?)");
        for (const auto& [key, value] : b.port_maps) {
            auto [slot, port, sub] = key;
            sqlite3_bind_int(st, 1, slot);
            sqlite3_bind_int(st, 2, port);
            sqlite3_bind_int(st, 3, sub);
            sqlite3_bind_int(st, 4, value.first);
            sqlite3_bind_int(st, 5, value.second);
            step(st);
        }
        sqlite3_finalize(st);
        st = prepare("INSERT INTO phy_ports(slot, position, phy_port) VALUES (?, ?, ?)");
        for (const auto& [key, value] : b.phy_ports) {
            sqlite3_bind_int(st, 1, key.first);
            sqlite3_bind_int(st, 2, key.second);
            sqlite3_bind_int(st, 3, value);
            step(st);
        }
        sqlite3_finalize(st);
        exec("COMMIT");
    }

private:
    sqlite3_stmt* prepare(const char* sql) {
        sqlite3_stmt* st = nullptr;
        EXPECT_EQ(sqlite3_prepare_v2(db_, sql, -1, &st, nullptr), SQLITE_OK) << sqlite3_errmsg(db_);
        return st;
    }
    void step(sqlite3_stmt* st) {
        EXPECT_EQ(sqlite3_step(st), SQLITE_DONE) << sqlite3_errmsg(db_);
        sqlite3_reset(st);
        sqlite3_clear_bindings(st);
    }
    sqlite3* db_ = nullptr;
};

// The tables as the builder declares them.
constexpr const char* kStandardSchema = cdbio::format::kTablesSql;

// Other ways of declaring the same tables: the record layouts follow the
// declarations, and the reader must follow them too.
constexpr const char* kOtherSchema =
    // Key order unlike the declaration order, quoted names, an extra column.
    "CREATE TABLE \"records\"([data] BLOB, `count` INT, \"index2\" INTEGER, extra TEXT DEFAULT 'x, y',"
    " index1 INTEGER, item INTEGER, PRIMARY KEY (index2, \"ITEM\" DESC, index1 COLLATE BINARY)) WITHOUT ROWID;"
    // Text keys in an index b-tree.
    "CREATE TABLE settings(value INTEGER CHECK (value IS NOT NULL), name TEXT PRIMARY KEY) WITHOUT ROWID;"
    // INT is not a rowid alias: the number is stored in the record.
    "CREATE TABLE devices(type INTEGER, /* comment, with a ( */ number INT PRIMARY KEY);"
    // No key at all, comments, a table constraint and STRICT.
    "CREATE TABLE port_map( -- ports\n logical INTEGER, assigned INTEGER, slot INTEGER NOT NULL,"
    " port INTEGER, sub_port INTEGER, CONSTRAINT c CHECK (slot >= 0)) STRICT;"
    // Generated columns, virtual (not stored) and stored.
    "CREATE TABLE phy_ports(twice INTEGER GENERATED ALWAYS AS (slot * 2) VIRTUAL, slot INTEGER,"
    " plus INTEGER AS (slot + 1) STORED, position INTEGER, phy_port INTEGER);"
    // Other objects beside them.
    "CREATE TABLE other(id INTEGER PRIMARY KEY AUTOINCREMENT, v);"
    "CREATE INDEX covering ON port_map(slot, port, sub_port, assigned, logical);"
    "CREATE VIEW v AS SELECT * FROM records;";

// Rowid aliases: the key column's value is the rowid, stored as NULL.
constexpr const char* kAliasSchemas[] = {
    "CREATE TABLE devices(type INTEGER, number INTEGER, PRIMARY KEY (number DESC));",  // alias
    "CREATE TABLE devices(type INTEGER, number INTEGER PRIMARY KEY DESC);",            // not an alias
    "CREATE TABLE devices(number integer primary key autoincrement, type INTEGER);",   // alias
};

constexpr const char* kRestOfStandard =
    "CREATE TABLE records(item INTEGER NOT NULL, index1 INTEGER NOT NULL, index2 INTEGER NOT NULL,"
    " count INTEGER NOT NULL, data BLOB NOT NULL, PRIMARY KEY (item, index1, index2)) WITHOUT ROWID;"
    "CREATE TABLE settings(name TEXT PRIMARY KEY, value INTEGER NOT NULL);"
    "CREATE TABLE port_map(slot, port, sub_port, assigned, logical);"
    "CREATE TABLE phy_ports(slot, position, phy_port);";

struct Layout {
    int page_size;
    int reserved;
    bool auto_vacuum;
    const char* schema;
};

void write_sql_file(const std::string& path, const Layout& l, const DbBuilder& content) {
    SqlFile f(path);
    if (l.reserved) {
        int n = l.reserved;
        ASSERT_EQ(sqlite3_file_control(f.db(), "main", SQLITE_FCNTL_RESERVE_BYTES, &n), SQLITE_OK);
    }
    f.exec("PRAGMA page_size = " + std::to_string(l.page_size) + ";");
    if (l.auto_vacuum) f.exec("PRAGMA auto_vacuum = FULL;");
    f.exec(std::string(kHeaderSql) + l.schema);
    f.insert(content);
}

}  // namespace

TEST(SqliteReader, LoadsBuilderFilesAsTheLibraryDoes) {
    DbBuilder small;
    small.words(10, 0, kNoIndex, {1})
        .setting("country_code", 49)
        .device(3, 7)
        .port_map(1, 2, 3, 4, 5)
        .phy_port(1, 2, 3);
    small.bytes(5, 0, 0, {}, 1);  // an empty record
    // Records at the bounds of their fields' widths: the smallest and
    // largest values of each integer width, data whose length takes one,
    // two and three bytes in the record's header.
    DbBuilder widths;
    uint16_t serial = 0;
    for (uint16_t item : std::initializer_list<uint16_t>{0, 1, 2, 127, 128, 255, 256, 32767, 32768, 65535}) {
        for (uint8_t count : std::initializer_list<uint8_t>{1, 127, 128, 255}) {
            for (size_t n : {0, 57, 58, 8185, 8186}) {
                widths.bytes(item, static_cast<uint16_t>(65535 - item), serial++,
                             std::vector<uint8_t>(n, static_cast<uint8_t>(item ^ count)), count);
            }
        }
    }
    const DbBuilder cases[] = {DbBuilder{}, small, random_content(1, 3000, 300), random_content(2, 300, 70000), widths};
    for (const DbBuilder& b : cases) {
        std::string path = temp_path("builder.db");
        ASSERT_TRUE(b.write(path));
        expect_both_load(path, &b);
    }
}

// SQLite stores an integer in the fewest bytes that hold it: 0 and 1 as
// types of their own, else 1, 2, 3, 4, 6 or 8 bytes of big-endian two's
// complement. Every width at both ends of its range, read by both readers;
// the 3- and 6-byte widths have no machine type of their own, so their sign
// is the reader's to extend.
TEST(SqliteReader, ReadsIntegersOfEveryWidthAndSign) {
    struct Width {
        int bytes;
        int64_t least, greatest;
    };
    constexpr int64_t k47 = int64_t{1} << 47;
    constexpr Width kWidths[] = {
        {1, -128, 127},     {2, -32768, 32767},        {3, -8388608, 8388607}, {4, INT32_MIN, INT32_MAX},
        {6, -k47, k47 - 1}, {8, INT64_MIN, INT64_MAX},
    };
    DbBuilder b;
    auto add = [&b](int64_t v) { b.setting("value " + std::to_string(v), v); };
    for (int64_t v : {0, 1, 2, -1}) add(v);
    for (size_t i = 0; i < std::size(kWidths); ++i) {
        add(kWidths[i].least);
        add(kWidths[i].greatest);
        // The values of this width nearest to zero.
        if (i > 0) add(kWidths[i - 1].least - 1);
        if (i > 0) add(kWidths[i - 1].greatest + 1);
    }
    const std::string path = temp_path("integers.db");
    ASSERT_TRUE(b.write(path));
    expect_both_load(path, &b);
}

TEST(SqliteReader, LoadsTheSampleDatabase) {
    const char* dir = std::getenv("DBPRINT_BINARY_DIR");
    std::string sample = std::string(dir ? dir : ".") + "/sample/sample.db";
    if (!std::filesystem::exists(sample)) GTEST_SKIP() << "no sample database at " << sample;
    expect_both_load(sample);
}

TEST(SqliteReader, FollowsPageSizesAndTableLayouts) {
    const DbBuilder content = random_content(3, 2500, 1500);
    const Layout layouts[] = {
        {512, 0, false, kStandardSchema},  {4096, 0, false, kStandardSchema}, {65536, 0, false, kStandardSchema},
        {1024, 40, true, kStandardSchema}, {512, 0, false, kOtherSchema},     {4096, 17, true, kOtherSchema},
        {65536, 0, false, kOtherSchema},
    };
    for (const Layout& l : layouts) {
        SCOPED_TRACE(std::to_string(l.page_size) + " bytes a page, " + std::to_string(l.reserved) + " reserved");
        std::string path = temp_path("layout.db");
        write_sql_file(path, l, content);
        cdbio::sqlite_reader::Database db;
        std::string reason;
        ASSERT_TRUE(db.open(path, reason)) << reason;
        EXPECT_EQ(db.page_size(), static_cast<uint32_t>(l.page_size));
        expect_both_load(path, &content);
    }
    for (const char* devices : kAliasSchemas) {
        SCOPED_TRACE(devices);
        std::string path = temp_path("alias.db");
        write_sql_file(path, {4096, 0, false, (std::string(devices) + kRestOfStandard).c_str()}, content);
        expect_both_load(path, &content);
    }
}

// The record layouts that the table declarations give.
TEST(SqliteReader, ParsesTableDeclarations) {
    struct Case {
        const char* sql;
        std::vector<std::string> names;
        std::vector<int> fields;
        int alias;
        bool without_rowid;
    };
    const Case cases[] = {
        {"CREATE TABLE t(a INTEGER PRIMARY KEY, b)", {"a", "b"}, {0, 1}, 0, false},
        {"CREATE TABLE t(a INTEGER PRIMARY KEY DESC, b)", {"a", "b"}, {0, 1}, -1, false},
        {"CREATE TABLE t(a INTEGER, b, PRIMARY KEY(a DESC))", {"a", "b"}, {0, 1}, 0, false},
        {"CREATE TABLE t(a INT PRIMARY KEY, b)", {"a", "b"}, {0, 1}, -1, false},
        {"CREATE TABLE t(a INTEGER(8) PRIMARY KEY, b)", {"a", "b"}, {0, 1}, -1, false},
        {"CREATE TABLE IF NOT EXISTS t(\"a b\" TEXT, [c], d, PRIMARY KEY (d, \"A B\")) WITHOUT ROWID",
         {"a b", "c", "d"},
         {1, 2, 0},
         -1,
         true},
        {"create table t(x varchar(10, 2) not null default (1 + 2), y as (x) virtual, z)",
         {"x", "y", "z"},
         {0, -1, 1},
         -1,
         false},
        {"CREATE TABLE 't'('q''s' INTEGER, r, PRIMARY KEY('q''s'))", {"q's", "r"}, {0, 1}, 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.sql);
        cdbio::sqlite_reader::TableLayout l;
        std::string reason;
        ASSERT_TRUE(cdbio::sqlite_reader::parse_create_table(c.sql, l, reason)) << reason;
        std::vector<std::string> names;
        for (const auto& col : l.columns) names.push_back(col.name);
        EXPECT_EQ(names, c.names);
        EXPECT_EQ(l.field_of, c.fields);
        EXPECT_EQ(l.rowid_alias, c.alias);
        EXPECT_EQ(l.without_rowid, c.without_rowid);
    }
    const char* refused[] = {
        "CREATE VIRTUAL TABLE t USING fts5(a)",
        "CREATE TABLE t(a, b",
        "CREATE TABLE t(a) WITHOUT ROWID",
        "CREATE TABLE t(a PRIMARY KEY, b PRIMARY KEY)",
        "CREATE TABLE t(\"a)",
        "CREATE INDEX i ON t(a)",
        // A repeated key column is a field of its own under another
        // collation: not supported.
        "CREATE TABLE t(a, b, PRIMARY KEY (a, b, a COLLATE NOCASE)) WITHOUT ROWID",
        "CREATE TABLE t(a, b, PRIMARY KEY (a, a))",
        "CREATE TABLE main.t(a)",
        "CREATE TABLE t(a, A)",
        "CREATE TABLE t(a INT PRIMARY KEY AUTOINCREMENT)",
        "CREATE TABLE t(a INTEGER, b) STRICT",
        "CREATE TABLE t(a) FOO",
        "CREATE TABLE t(select)",
        "CREATE TABLE t(a DEFAULT (b))",
        "CREATE TABLE t(a CHECK (a >>> 1))",
        "CREATE TABLE t(a) x",
        "CREATE TABLE t(a CHECK (a = ?))",
    };
    for (const char* sql : refused) {
        cdbio::sqlite_reader::TableLayout l;
        std::string reason;
        EXPECT_FALSE(cdbio::sqlite_reader::parse_create_table(sql, l, reason)) << sql;
        EXPECT_FALSE(reason.empty()) << sql;
    }
}

// Files that the checks refuse: both backends with the same message.
TEST(SqliteReader, RefusesWithTheLibrarysMessages) {
    struct Case {
        const char* sql;  // run on a database with the standard schema
        const char* reason;
    };
    const Case cases[] = {
        {"DROP TABLE phy_ports", "missing table phy_ports"},
        {"DROP TABLE devices; CREATE TABLE devices(number INTEGER PRIMARY KEY, kind INTEGER)",
         "table devices lacks column type"},
        {"DROP TABLE devices; CREATE TABLE devices(number INTEGER PRIMARY KEY, type AS (number + 1))",
         "table devices lacks column type"},
        {"INSERT OR REPLACE INTO devices VALUES (4, 1.5)",
         "table devices, column type: holds a real number, expected an integer"},
        {"INSERT OR REPLACE INTO devices VALUES (4, 'x')",
         "table devices, column type: holds text, expected an integer"},
        {"INSERT OR REPLACE INTO devices VALUES (4, 255)",
         "table devices, column type: value 255 out of range (0..254)"},
        {"DROP TABLE records; CREATE TABLE records(item, index1, index2, count, data);"
         "INSERT INTO records VALUES (1, 2, 3, 4, NULL)",
         "table records, column data: holds NULL, expected a blob"},
        {"INSERT OR REPLACE INTO records VALUES (1, 2, 3, 0, x'00')",
         "table records, column count: value 0 out of range (1..255)"},
        {"INSERT OR REPLACE INTO records VALUES (1, -1, 3, 1, x'00')",
         "table records, column index1: value -1 out of range (0..65535)"},
        // The bounds and types that the records' own loop checks, in both
        // layouts.
        {"INSERT OR REPLACE INTO records VALUES (65536, 2, 3, 1, x'00')",
         "table records, column item: value 65536 out of range (0..65535)"},
        {"INSERT OR REPLACE INTO records VALUES (1, 2, -129, 1, x'00')",
         "table records, column index2: value -129 out of range (0..65535)"},
        {"INSERT OR REPLACE INTO records VALUES (1, 2, 3, 256, x'00')",
         "table records, column count: value 256 out of range (1..255)"},
        {"DROP TABLE records; CREATE TABLE records(item, index1, index2, count, data);"
         "INSERT INTO records VALUES (1, 2, 3, 4, x'00'), (1, 2, 3, 4, 'text')",
         "table records, column data: holds text, expected a blob"},
        {"DROP TABLE records; CREATE TABLE records(item, index1, index2, count, data);"
         "INSERT INTO records VALUES (1, 2, 3, 4, x'00'), (1, 2.5, 3, 4, x'00')",
         "table records, column index1: holds a real number, expected an integer"},
        {"DROP TABLE records; CREATE TABLE records(item, index1, index2, count, data);"
         "INSERT INTO records VALUES (1, 2, 3, 4, x'00'), (1, 2, 3, 5, x'01')",
         "table records: duplicate key"},
        {"DROP TABLE records; CREATE TABLE records(item, index1, index2, count, data);"
         "INSERT INTO records VALUES (1, 2, 3, 4, randomblob(9000)), (9223372036854775807, 2, 3, 4, x'00')",
         "table records, column item: value 9223372036854775807 out of range (0..65535)"},
        {"INSERT INTO settings VALUES (x'41', 1)", "table settings, column name: holds a blob, expected text"},
        {"UPDATE settings SET value = 4294967296 WHERE name = 'country_code'",
         "table settings, column value: value 4294967296 of country_code out of range"},
        {"DROP TABLE port_map; CREATE TABLE port_map(slot, port, sub_port, assigned, logical);"
         "INSERT INTO port_map VALUES (1, 2, 3, 4, 5), (1, 2, 3, 6, 7)",
         "table port_map: duplicate key"},
        {"PRAGMA application_id = 7", "not a database file of this kind (application id 0x00000007)"},
        {"PRAGMA application_id = -1", "not a database file of this kind (application id 0xFFFFFFFF)"},
        {"PRAGMA user_version = 2", "unsupported format version 2 (expected 1)"},
        // REAL affinity: the whole number is stored as an integer and read
        // as a real.
        {"DROP TABLE records; CREATE TABLE records(item, index1, index2, count REAL, data);"
         "INSERT INTO records VALUES (1, 2, 3, 4, x'00')",
         "table records, column count: holds a real number, expected an integer"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.sql);
        std::string path = temp_path("refused.db");
        {
            SqlFile f(path);
            f.exec(std::string(kHeaderSql) + kStandardSchema);
            f.insert(random_content(4, 20, 10));
            f.exec(c.sql);
        }
        Loaded lib = load(path, Backend::sqlite3);
        Loaded own = load(path, Backend::own);
        EXPECT_FALSE(lib.ok);
        EXPECT_FALSE(own.ok);
        EXPECT_EQ(lib.error, path + ": " + c.reason);
        EXPECT_EQ(own.error, lib.error);
    }

    // Files that are no databases of this kind, or no files.
    std::string empty = temp_path("empty.db"), text = temp_path("text.db"), dir = temp_path("dir.db");
    write_file(empty, "");
    write_file(text, std::string(2000, 'x'));
    std::filesystem::create_directory(dir);
    const std::pair<std::string, std::string> files[] = {
        {empty, "empty (0 bytes), not a database file"},
        {text, "not an SQLite database file"},
        {dir, "not a regular file"},
        {temp_path("missing.db"), "cannot open (No such file or directory)"},
    };
    for (const auto& [path, reason] : files) {
        Loaded lib = load(path, Backend::sqlite3);
        Loaded own = load(path, Backend::own);
        EXPECT_EQ(lib.error, path + ": " + reason);
        EXPECT_EQ(own.error, lib.error);
    }
}

namespace {

uint32_t be32(const std::string& s, size_t at) {
    return uint32_t{static_cast<uint8_t>(s[at])} << 24 | uint32_t{static_cast<uint8_t>(s[at + 1])} << 16 |
           uint32_t{static_cast<uint8_t>(s[at + 2])} << 8 | static_cast<uint8_t>(s[at + 3]);
}
void put_be32(std::string& s, size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) s[at + static_cast<size_t>(i)] = static_cast<char>(v >> (24 - 8 * i));
}
void put_be16(std::string& s, size_t at, uint32_t v) {
    s[at] = static_cast<char>(v >> 8);
    s[at + 1] = static_cast<char>(v);
}

int64_t root_of(const std::string& path, const std::string& table) {
    cdbio::sqlite_reader::Database db;
    std::string reason;
    EXPECT_TRUE(db.open(path, reason)) << reason;
    for (const auto& e : db.schema()) {
        if (e.type == "table" && e.name == table) return e.rootpage;
    }
    return 0;
}

// The own reader refuses the file with a reason, without crashing.
void expect_refused(const std::string& path, const std::string& bytes, const char* what) {
    write_file(path, bytes);
    Loaded own = load(path, Backend::own);
    EXPECT_FALSE(own.ok) << what;
    EXPECT_EQ(own.error.rfind(path + ": ", 0), 0u) << what << ": " << own.error;
}

}  // namespace

// Damaged files: page numbers, cycles, cells and lengths that point outside
// the file or the page.
TEST(SqliteReader, RefusesDamagedFiles) {
    const size_t ps = 512;
    std::string path = temp_path("good.db");
    DbBuilder content = random_content(5, 800, 200);
    content.bytes(7, 7, 7, std::vector<uint8_t>(5000, 0x5A), 1);
    write_sql_file(path, {static_cast<int>(ps), 0, false, kStandardSchema}, content);
    const std::string good = read_file(path);
    const size_t records = static_cast<size_t>(root_of(path, "records") - 1) * ps;
    const size_t devices = static_cast<size_t>(root_of(path, "devices") - 1) * ps;
    ASSERT_EQ(good[records], 0x02) << "the records' root is an interior index page";
    ASSERT_EQ(good[devices], 0x05) << "the devices' root is an interior table page";
    const uint32_t pages = static_cast<uint32_t>(good.size() / ps);

    std::string bad = temp_path("bad.db");
    auto patched = [&](auto&& change) {
        std::string s = good;
        change(s);
        return s;
    };
    struct Case {
        const char* what;
        std::string bytes;
    };
    std::vector<Case> cases = {
        {"cut to half", good.substr(0, good.size() / 2)},
        {"last page missing", good.substr(0, good.size() - ps)},
        {"cut in the header", good.substr(0, 60)},
        {"page count beyond the file", patched([&](std::string& s) { put_be32(s, 28, pages + 1); })},
        {"page size not a power of two", patched([](std::string& s) { put_be16(s, 16, 1000); })},
        {"usable size below 480", patched([](std::string& s) { s[20] = 40; })},
        {"right child out of range", patched([&](std::string& s) { put_be32(s, records + 8, pages + 9); })},
        {"right child 0", patched([&](std::string& s) { put_be32(s, records + 8, 0); })},
        {"right child is the root",
         patched([&](std::string& s) { put_be32(s, devices + 8, static_cast<uint32_t>(devices / ps + 1)); })},
        {"right child is page 1", patched([&](std::string& s) { put_be32(s, devices + 8, 1); })},
        {"bad page type", patched([&](std::string& s) { s[records] = 0x07; })},
        {"table page in an index tree", patched([&](std::string& s) { s[records] = 0x05; })},
        {"too many cells", patched([&](std::string& s) { put_be16(s, records + 3, 0xFFFF); })},
        {"cell offset past the page", patched([&](std::string& s) { put_be16(s, records + 12, 0xFFF0); })},
        {"cell offset in the header", patched([&](std::string& s) { put_be16(s, records + 12, 2); })},
        {"schema page type", patched([](std::string& s) { s[100] = 0x0A; })},
        {"UTF-16 text", patched([](std::string& s) { put_be32(s, 56, 2); })},
    };
    // The first cell of the records' root: its child pointer, turned to the
    // root itself.
    size_t cell = records + (static_cast<uint8_t>(good[records + 12]) << 8 | static_cast<uint8_t>(good[records + 13]));
    cases.push_back({"child is the root",
                     patched([&](std::string& s) { put_be32(s, cell, static_cast<uint32_t>(records / ps + 1)); })});
    // The first cell's payload size, far beyond the file.
    cases.push_back({"payload beyond the file", patched([&](std::string& s) {
                         for (int i = 0; i < 4; ++i) s[cell + 4 + static_cast<size_t>(i)] = static_cast<char>(0xFF);
                     })});
    for (const Case& c : cases) expect_refused(bad, c.bytes, c.what);
}

// Overflow chains: the chain of a record of 5000 bytes, the only one in its
// table, turned to a page out of range, to pages of the trees, or into a
// loop.
TEST(SqliteReader, RefusesDamagedOverflowChains) {
    const size_t ps = 512;
    std::string path = temp_path("overflow.db");
    DbBuilder content;
    content.bytes(7, 7, 7, std::vector<uint8_t>(5000, 0x5A), 1);
    write_sql_file(path, {static_cast<int>(ps), 0, false, kStandardSchema}, content);
    expect_both_load(path, &content);
    const std::string good = read_file(path);
    const uint32_t pages = static_cast<uint32_t>(good.size() / ps);
    const uint32_t root = static_cast<uint32_t>(root_of(path, "records"));
    const size_t leaf = (root - 1) * ps;
    ASSERT_EQ(good[leaf], 0x0A) << "the records' root is an index leaf";
    ASSERT_EQ(good[leaf + 4], 1) << "with one cell";
    // The cell: a two-byte varint payload size, the local part, the pointer
    // to the first overflow page. Index pages keep at least (and here
    // exactly) min_local + (P - min_local) % (U - 4) bytes in the page.
    size_t cell = leaf + (static_cast<uint8_t>(good[leaf + 8]) << 8 | static_cast<uint8_t>(good[leaf + 9]));
    size_t payload = (static_cast<uint8_t>(good[cell]) & 0x7F) << 7 | static_cast<uint8_t>(good[cell + 1]);
    ASSERT_GT(payload, 5000u);
    const size_t u = ps, max_local = (u - 12) * 64 / 255 - 23, min_local = (u - 12) * 32 / 255 - 23;
    size_t local = min_local + (payload - min_local) % (u - 4);
    if (local > max_local) local = min_local;
    const size_t pointer = cell + 2 + local;
    ASSERT_EQ(good[pointer - 1], '\x5A');
    const uint32_t first = be32(good, pointer);
    ASSERT_GE(first, 2u);
    ASSERT_LE(first, pages);

    auto with = [&](size_t at, uint32_t value) {
        std::string s = good;
        put_be32(s, at, value);
        return s;
    };
    std::string bad = temp_path("bad-overflow.db");
    expect_refused(bad, with(pointer, pages + 3), "overflow page out of range");
    expect_refused(bad, with(pointer, 0), "overflow page 0");
    expect_refused(bad, with(pointer, root), "overflow page is the leaf");
    expect_refused(bad, with(pointer, 1), "overflow page is the schema page");
    expect_refused(bad, with((first - 1) * ps, first), "overflow chain loops");
    expect_refused(bad, good.substr(0, (first - 1) * ps + 100), "overflow page cut off");
}

// With auto-vacuum, SQLite skips overflow pages by the pointer map: to read
// the count, which follows the blob in this layout, it takes the page after
// an overflow page for the next one when the map says so, without reading
// the page's pointer. Here the pointer leads to a copy of that page with
// another count: SQLite reads the old count, so a reader that follows the
// pointer would read other content. Refused as damaged, and read by the
// library behind the own reader. A map entry of no valid type is refused by
// both; the default path decides as the library.
TEST(SqliteReader, RefusesOverflowPointersThatDisagreeWithThePointerMap) {
    const size_t ps = 1024;
    std::string path = temp_path("map.db");
    DbBuilder content;
    content.bytes(7, 7, 7, std::vector<uint8_t>(1500, 0x5A), 3).device(1, 1);
    const std::string schema =
        "CREATE TABLE records(item INTEGER, index1 INTEGER, index2 INTEGER, data BLOB, count INTEGER,"
        " PRIMARY KEY (item, index1, index2)) WITHOUT ROWID;"
        "CREATE TABLE settings(name TEXT PRIMARY KEY, value INTEGER NOT NULL);"
        "CREATE TABLE devices(number INTEGER PRIMARY KEY, type INTEGER NOT NULL);"
        "CREATE TABLE port_map(slot, port, sub_port, assigned, logical);"
        "CREATE TABLE phy_ports(slot, position, phy_port);";
    write_sql_file(path, {static_cast<int>(ps), 0, true, schema.c_str()}, content);
    expect_both_load(path, &content);
    const std::string good = read_file(path);
    const size_t leaf = static_cast<size_t>(root_of(path, "records") - 1) * ps;
    size_t cell = leaf + (static_cast<uint8_t>(good[leaf + 8]) << 8 | static_cast<uint8_t>(good[leaf + 9]));
    size_t payload = (static_cast<uint8_t>(good[cell]) & 0x7F) << 7 | static_cast<uint8_t>(good[cell + 1]);
    const size_t u = ps, max_local = (u - 12) * 64 / 255 - 23, min_local = (u - 12) * 32 / 255 - 23;
    size_t local = min_local + (payload - min_local) % (u - 4);
    if (local > max_local) local = min_local;
    ASSERT_GT(payload - local, u - 4);
    ASSERT_LE(payload - local, 2 * (u - 4)) << "two overflow pages";
    const uint32_t first = be32(good, cell + 2 + local);
    ASSERT_EQ(be32(good, (first - 1) * ps), first + 1) << "the chain runs on the next page";
    const size_t count_at = size_t{first} * ps + 4 + (payload - local - (u - 4) - 1);
    ASSERT_EQ(good[count_at], 3);
    // A copy of the last overflow page with count 9, appended; the first
    // overflow page points to it.
    std::string s = good;
    const uint32_t copy = static_cast<uint32_t>(s.size() / ps) + 1;
    s += good.substr(size_t{first} * ps, ps);
    s[size_t{copy - 1} * ps + (count_at - size_t{first} * ps)] = 9;
    put_be32(s, 28, copy);
    put_be32(s, (first - 1) * ps, copy);
    std::string bad = temp_path("bad-map.db");
    write_file(bad, s);
    Loaded lib = load(bad, Backend::sqlite3);
    Loaded own = load(bad, Backend::own);
    EXPECT_TRUE(lib.ok) << lib.error;
    EXPECT_TRUE(same_content(lib.content, content));
    EXPECT_FALSE(own.ok);
    EXPECT_NE(own.error.find("damaged file: overflow page"), std::string::npos) << own.error;
    Loaded both = load(bad, Backend::own_then_sqlite3);
    ASSERT_TRUE(both.ok) << both.error;
    EXPECT_TRUE(same_content(both.content, lib.content));

    // The map entry of the chain's second page (on the map page 2), of type 0.
    s = good;
    s[ps + (first + 1 - 3) * 5] = 0;
    write_file(bad, s);
    own = load(bad, Backend::own);
    lib = load(bad, Backend::sqlite3);
    both = load(bad, Backend::own_then_sqlite3);
    EXPECT_FALSE(own.ok);
    EXPECT_NE(own.error.find("pointer map entry of page " + std::to_string(first + 1) + " has type 0"),
              std::string::npos)
        << own.error;
    EXPECT_EQ(both.ok, lib.ok) << both.error << " / " << lib.error;
    if (lib.ok) {
        EXPECT_TRUE(same_content(both.content, lib.content));
    } else {
        EXPECT_EQ(both.error, lib.error);
    }
}

// Random damage: every outcome is a clean success or a clean refusal (the
// sanitizer build checks that nothing is read outside the image).
TEST(SqliteReader, SurvivesRandomDamage) {
    std::string path = temp_path("fuzz-good.db");
    // Small tables, so that damage often meets the pages' structure; blobs
    // up to almost two pages, so that it meets overflow chains too.
    std::mt19937 gen(6);
    DbBuilder content;
    for (uint16_t i = 0; i < 150; ++i) content.bytes(i, i, 0, std::vector<uint8_t>(gen() % 900, 0x33), 1);
    for (uint16_t i = 0; i < 100; ++i) {
        content.setting("s" + std::to_string(i), i).device(i, 1).port_map(1, static_cast<uint8_t>(i), 0, 1, i);
        content.phy_port(2, static_cast<uint8_t>(i), i);
    }
    write_sql_file(path, {512, 0, false, kStandardSchema}, content);
    const std::string good = read_file(path);
    std::string bad = temp_path("fuzz.db");
    std::mt19937 rng(7);
    int refused = 0;
    const int rounds = 1500;
    for (int i = 0; i < rounds; ++i) {
        std::string s = good;
        int changes = 1 + static_cast<int>(rng() % 6);
        for (int k = 0; k < changes; ++k) s[rng() % s.size()] = static_cast<char>(rng());
        if (rng() % 8 == 0) s.resize(rng() % s.size());
        write_file(bad, s);
        Loaded own = load(bad, Backend::own);
        if (!own.ok) {
            ++refused;
            EXPECT_EQ(own.error.rfind(bad + ": ", 0), 0u) << own.error;
        }
    }
    EXPECT_GT(refused, 0);
}

// The write-ahead log: its committed frames are read, whether or not they
// have been checkpointed; a log whose frames do not belong to it (other
// salts, a damaged header) or that holds only a header adds nothing.
TEST(SqliteReader, ReadsTheWriteAheadLog) {
    std::string path = temp_path("wal.db");
    DbBuilder content = random_content(8, 50, 100);
    std::string copy = temp_path("wal-copy.db");
    auto copy_with_log = [&](const std::string& wal) {
        write_file(copy, read_file(path));
        write_file(copy + "-wal", wal);
        std::filesystem::remove(copy + "-shm");
    };
    {
        SqlFile f(path);
        f.exec("PRAGMA journal_mode = WAL; PRAGMA wal_autocheckpoint = 0;");
        f.exec(std::string(kHeaderSql) + kStandardSchema);
        f.insert(content);
        ASSERT_GT(std::filesystem::file_size(path + "-wal"), 0u);
        // Every change is in the log only.
        copy_with_log(read_file(path + "-wal"));
        expect_both_load(copy, &content);
        // The log's salts changed: its frames are left over, the file alone
        // is read (an empty database).
        std::string wal = read_file(path + "-wal");
        wal[16] = static_cast<char>(wal[16] ^ 0x55);
        copy_with_log(wal);
        Loaded own = load(copy, Backend::own), lib = load(copy, Backend::sqlite3);
        EXPECT_EQ(own.ok, lib.ok);
        EXPECT_EQ(own.error, lib.error);
        // Checkpointed, but the frames are still in the log.
        f.exec("PRAGMA wal_checkpoint(PASSIVE);");
        copy_with_log(read_file(path + "-wal"));
        expect_both_load(copy, &content);
        copy_with_log(read_file(path + "-wal").substr(0, 32));
        expect_both_load(copy, &content);
        copy_with_log(std::string(100, 'x'));
        expect_both_load(copy, &content);
    }
    // Closed: the log is checkpointed into the file.
    expect_both_load(path, &content);
}

namespace {

// A database with a rollback journal left by a writer that never finished:
// the journal holds the old pages, the file some of the new ones.
void write_hot_journal(const std::string& path, const DbBuilder& content) {
    std::string source = temp_path("hot-source.db");
    ASSERT_TRUE(content.write(source));
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(source.c_str(), &db), SQLITE_OK);
    EXPECT_EQ(sqlite3_exec(db, "PRAGMA cache_size = 1; BEGIN; UPDATE records SET data = zeroblob(700);", nullptr,
                           nullptr, nullptr),
              SQLITE_OK)
        << sqlite3_errmsg(db);
    EXPECT_TRUE(std::filesystem::exists(source + "-journal"));
    write_file(path, read_file(source));
    write_file(path + "-journal", read_file(source + "-journal"));
    sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
    sqlite3_close(db);
}

}  // namespace

// A hot journal: both backends refuse the file with the same message
// instead of reading half a write (the own reader) or failing with "attempt
// to write a readonly database" (the library). A journal that SQLite does
// not take for hot changes nothing.
TEST(SqliteReader, RefusesAPendingWrite) {
    std::string path = temp_path("hot.db");
    DbBuilder content = random_content(9, 400, 600);
    write_hot_journal(path, content);
    const std::string journal = read_file(path + "-journal");
    ASSERT_NE(journal[0], 0);
    const std::string expected = path + ": cannot read (an unfinished write is pending: the rollback journal " + path +
                                 "-journal holds the old contents of a write that was never completed; opening the "
                                 "database once with write access rolls it back)";
    struct Case {
        const char* what;
        std::string journal;
        bool hot;
    };
    const Case cases[] = {
        {"the writer's journal", journal, true},
        {"one byte", "x", true},
        {"zeroed header", std::string(1, '\0') + journal.substr(1), false},
        {"empty", "", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        write_file(path + "-journal", c.journal);
        Loaded lib = load(path, Backend::sqlite3);
        Loaded own = load(path, Backend::own);
        if (c.hot) {
            EXPECT_EQ(lib.error, expected);
            EXPECT_EQ(own.error, expected);
        } else {
            // The file as the writer left it: the two backends agree.
            EXPECT_EQ(own.ok, lib.ok) << own.error << " / " << lib.error;
            if (own.ok && lib.ok) {
                EXPECT_TRUE(same_content(lib.content, own.content));
            }
        }
    }
    std::filesystem::remove(path + "-journal");
    cdbio::sqlite_reader::Database db;
    std::string reason;
    write_file(path + "-journal", journal);
    EXPECT_FALSE(db.open(path, reason));
    EXPECT_NE(reason.find("unfinished write"), std::string::npos) << reason;
}

namespace {

// A file whose devices table is a tree of the given depth: interior pages
// with one cell each, a leaf of one row under each, the last leaf at the
// bottom. Rows: rowid k, type k.
std::string deep_devices(int levels, uint32_t& first_interior, uint32_t& first_leaf) {
    std::string path = temp_path("deep.db");
    DbBuilder b;
    b.device(1000, 1);  // the root's row, replaced below
    EXPECT_TRUE(b.write(path));
    std::string s = read_file(path);
    const size_t ps = static_cast<uint8_t>(s[16]) << 8 | static_cast<uint8_t>(s[17]);
    const uint32_t root = static_cast<uint32_t>(root_of(path, "devices"));
    uint32_t next = static_cast<uint32_t>(s.size() / ps) + 1;
    // Pages: the root is the first interior page; interior k > 0 and leaf k
    // are appended.
    std::vector<uint32_t> interior{root}, leaf;
    for (int k = 1; k < levels - 1; ++k) interior.push_back(next++);
    for (int k = 0; k < levels; ++k) leaf.push_back(next++);
    s.resize(size_t{next - 1} * ps, '\0');
    auto page = [&](uint32_t n) { return size_t{n - 1} * ps; };
    for (size_t k = 0; k < interior.size(); ++k) {
        size_t p = page(interior[k]);
        std::fill(s.begin() + static_cast<std::ptrdiff_t>(p), s.begin() + static_cast<std::ptrdiff_t>(p + ps), '\0');
        s[p] = 0x05;
        put_be16(s, p + 3, 1);
        put_be16(s, p + 5, static_cast<uint32_t>(ps - 5));
        uint32_t right = k + 1 < interior.size() ? interior[k + 1] : leaf.back();
        put_be32(s, p + 8, right);
        put_be16(s, p + 12, static_cast<uint32_t>(ps - 5));
        put_be32(s, p + ps - 5, leaf[k]);
        s[p + ps - 1] = static_cast<char>(k);  // the key: the left leaf's rowid
    }
    for (size_t k = 0; k < leaf.size(); ++k) {
        size_t p = page(leaf[k]);
        s[p] = 0x0D;
        put_be16(s, p + 3, 1);
        put_be16(s, p + 5, static_cast<uint32_t>(ps - 6));
        put_be16(s, p + 8, static_cast<uint32_t>(ps - 6));
        // Payload 4 bytes, rowid k, record (NULL, 1-byte integer k).
        const char cell[] = {4, static_cast<char>(k), 3, 0, 1, static_cast<char>(k)};
        std::copy(cell, cell + 6, s.begin() + static_cast<std::ptrdiff_t>(p + ps - 6));
    }
    put_be32(s, 28, next - 1);
    first_interior = interior.size() > 1 ? interior[1] : 0;
    first_leaf = leaf[0];
    return s;
}

}  // namespace

// Faults that SQLite refuses: the own reader refuses them too, saying that
// the file is damaged or not supported.
TEST(SqliteReader, RefusesWhatTheLibraryRefuses) {
    uint32_t interior = 0, leaf = 0;
    const std::string deep = deep_devices(20, interior, leaf);
    const size_t ps = static_cast<uint8_t>(deep[16]) << 8 | static_cast<uint8_t>(deep[17]);
    std::string path = temp_path("deep-ok.db");
    write_file(path, deep);
    DbBuilder twenty;
    for (int k = 0; k < 20; ++k) twenty.device(static_cast<uint16_t>(k), static_cast<uint8_t>(k));
    {
        Loaded own = load(path, Backend::own);
        ASSERT_TRUE(own.ok) << own.error;
        EXPECT_EQ(own.content.devices, twenty.devices);
        expect_both_load(path, &own.content);
    }
    // SQLite reads the low byte of the schema format number only.
    std::string format4 = deep;
    put_be32(format4, 44, 0x62000004);
    std::string format4_path = temp_path("format4.db");
    write_file(format4_path, format4);
    expect_both_load(format4_path, &twenty);
    uint32_t unused = 0, root = static_cast<uint32_t>(root_of(path, "devices"));
    auto patched = [&](auto&& change) {
        std::string s = deep;
        change(s);
        return s;
    };
    // A one-row file: the devices' root is a leaf whose cell is the record
    // (NULL, 1-byte integer 7) of payload 4.
    std::string small_path = temp_path("small.db");
    ASSERT_TRUE(DbBuilder{}.device(3, 7).write(small_path));
    const std::string small = read_file(small_path);
    const size_t small_root = static_cast<size_t>(root_of(small_path, "devices") - 1) * ps;
    const size_t cell =
        small_root + (static_cast<uint8_t>(small[small_root + 8]) << 8 | static_cast<uint8_t>(small[small_root + 9]));
    ASSERT_EQ(small.substr(cell, 6), std::string("\x04\x03\x03\x00\x01\x07", 6));

    struct Case {
        const char* what;
        std::string bytes;
    };
    const Case cases[] = {
        {"21 levels", deep_devices(21, unused, unused)},
        {"a leaf without cells", patched([&](std::string& s) { put_be16(s, (leaf - 1) * ps + 3, 0); })},
        {"an interior page without cells", patched([&](std::string& s) { put_be16(s, (interior - 1) * ps + 3, 0); })},
        {"an interior root without cells", patched([&](std::string& s) { put_be16(s, (root - 1) * ps + 3, 0); })},
        {"more cells than fit",
         patched([&](std::string& s) { put_be16(s, (leaf - 1) * ps + 3, static_cast<uint32_t>(ps / 6)); })},
        {"schema format 5", patched([](std::string& s) { put_be32(s, 44, 5); })},
        {"schema format 5 in the low byte", patched([](std::string& s) { put_be32(s, 44, 0x04000005); })},
        // The record's fields take 3 of its 4 bytes: type 8 is the constant 0.
        {"field sizes short of the payload",
         [&] {
             std::string s = small;
             s[cell + 4] = 8;
             return s;
         }()},
    };
    std::string bad = temp_path("refused-both.db");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        write_file(bad, c.bytes);
        Loaded lib = load(bad, Backend::sqlite3);
        Loaded own = load(bad, Backend::own);
        EXPECT_FALSE(lib.ok);
        EXPECT_FALSE(own.ok);
        // SQLite judges the file first; the decoder's refusals follow.
        EXPECT_TRUE(own.error == lib.error || own.error.find("damaged") != std::string::npos ||
                    own.error.find("not supported") != std::string::npos)
            << own.error;
    }
}

// Schema statements, written into a file's schema as they stand: the own
// reader accepts a subset of what SQLite accepts, and says why it declines
// the rest.
TEST(SqliteReader, ReadsTheSchemaAsTheLibraryDoes) {
    struct Case {
        const char* type;
        const char* tbl_name;
        const char* sql;
        bool own_reads;
    };
    const Case cases[] = {
        {"table", "extra", "CREATE TABLE extra(x)", true},
        {"table", "extra",
         "CREATE TABLE extra(x INTEGER PRIMARY KEY AUTOINCREMENT, y TEXT NOT NULL DEFAULT 'a' COLLATE NOCASE,"
         " z REAL CHECK (z > 0 AND z BETWEEN -1 AND 2e3 OR z IS NOT NULL OR -z IN (1, 2) OR NOT z LIKE 'a%'),"
         " w AS (CAST(x + 1 AS INTEGER)) STORED, v DEFAULT -1.5, u DEFAULT (CASE WHEN 1 THEN x'00' END))",
         true},
        {"table", "extra",
         "CREATE TABLE extra(x INT, y TEXT, CONSTRAINT k PRIMARY KEY (x, y DESC), CHECK (x <> y))"
         " WITHOUT ROWID, STRICT",
         true},
        {"table", "extra", "create table EXTRA(x);", true},
        {"table", "extra", "CREATE TABLE extra(x); DROP TABLE records", false},
        {"table", "extra", "CREATE TABLE extra(x CHECK (x = NOT 1))", false},
        {"table", "extra", "CREATE TABLE extra(x REFERENCES records(item))", false},
        {"table", "extra", "CREATE TEMP TABLE extra(x)", false},
        {"table", "extra", "CREATE TABLE extra(x UNIQUE)", false},
        {"table", "extra", "CREATE TABLE extra(x, x)", false},
        {"table", "extra", "CREATE TABLE extra(x", false},
        {"table", "extra", "CREATE TABLE extra(select)", false},
        {"table", "extra", "CREATE TABLE extra(x DEFAULT (y))", false},
        // SQLite resolves the names of generated values when it reads the
        // schema, and its parser has a stack of 100 entries.
        {"table", "extra", "CREATE TABLE extra(x, y AS (nosuch + 1))", false},
        {"table", "extra", "CREATE TABLE extra(x, y AS (z * 2), z AS (x + 1))", true},
        {"table", "extra",
         "CREATE TABLE extra(x CHECK (1 OR 1 AND 1 = 1 < 1 | 1 + 1 * 1 || (1 OR 1 AND 1 = 1 < 1 |"
         " 1 + 1 * 1 || (1 OR 1 AND 1 = 1 < 1 | 1 + 1 * 1 || (1 OR 1 AND 1 = 1 < 1 | 1 + 1 * 1 ||"
         " (1 OR 1 AND 1 = 1 < 1 | 1 + 1 * 1 || (1 OR 1 AND 1 = 1 < 1 | 1 + 1 * 1 || (1))))))))",
         false},
        {"table", "extra", "CREATE TABLE extra(x CHECK (((((((((((((((((((((x))))))))))))))))))))))", true},
        {"table", "extra", "CREATE TABLE extra(x INT PRIMARY KEY AUTOINCREMENT)", false},
        {"table", "extra", "CREATE TABLE extra(x) FOO", false},
        {"table", "extra", " CREATE TABLE extra(x)", false},
        {"table", "extra", "CREATE TABLE other(x)", false},
        {"table", "other", "CREATE TABLE extra(x)", false},
        {"index", "extra", "CREATE TABLE extra(x)", false},
        {"table", "extra", "CREATE TABLE records(x)", false},
        {"index", "devices", "CREATE INDEX extra ON devices(type, number COLLATE NOCASE DESC)", true},
        {"index", "devices", "CREATE UNIQUE INDEX IF NOT EXISTS extra ON devices(type)", true},
        {"index", "devices", "CREATE INDEX extra ON devices(nosuch)", false},
        {"index", "nosuch", "CREATE INDEX extra ON nosuch(type)", false},
        {"index", "devices", "CREATE INDEX extra ON devices(type) WHERE type > 1", false},
        {"view", "extra", "CREATE VIEW extra AS SELECT item, count * 2 AS twice FROM records WHERE data IS NOT NULL",
         true},
        {"view", "extra", "CREATE VIEW extra AS SELECT * FROM nosuch", true},
        {"view", "extra", "CREATE VIEW extra AS SELEC * FROM records", false},
        {"trigger", "devices", "CREATE TRIGGER extra AFTER INSERT ON devices BEGIN SELECT 1; END", true},
        {"trigger", "devices",
         "CREATE TRIGGER IF NOT EXISTS extra BEFORE UPDATE OF type ON devices FOR EACH ROW WHEN new.type > 3 BEGIN"
         " SELECT RAISE(ABORT, 'no'); UPDATE OR IGNORE settings SET value = value + 1, name = 'x' WHERE value > 0;"
         " INSERT INTO phy_ports(slot, position, phy_port) VALUES (1, 2, old.number); DELETE FROM port_map; END",
         true},
        {"trigger", "nosuch", "CREATE TRIGGER extra AFTER INSERT ON nosuch BEGIN SELECT 1; END", false},
        {"trigger", "devices", "CREATE TRIGGER extra AFTER INSERT ON devices BEGIN END", false},
        {"table", "extra", "CREATE TABLE extra(x CHECK (RAISE(IGNORE)))", false},
    };
    const DbBuilder content = random_content(10, 30, 40);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.sql);
        std::string path = temp_path("schema.db");
        {
            SqlFile f(path);
            f.exec(std::string(kHeaderSql) + kStandardSchema + "CREATE TABLE extra(x);");
            f.insert(content);
            auto quoted = [](std::string s) {
                for (size_t i = 0; (i = s.find('\'', i)) != std::string::npos; i += 2) s.insert(i, 1, '\'');
                return "'" + s + "'";
            };
            bool rootless = std::string(c.type) == "view" || std::string(c.type) == "trigger";
            f.exec(std::string("PRAGMA writable_schema = ON; UPDATE sqlite_schema SET type = '") + c.type +
                   "', tbl_name = '" + c.tbl_name + "', sql = " + quoted(c.sql) + (rootless ? ", rootpage = 0" : "") +
                   " WHERE name = 'extra';");
        }
        Loaded lib = load(path, Backend::sqlite3);
        Loaded own = load(path, Backend::own);
        EXPECT_EQ(own.ok, c.own_reads) << own.error;
        if (own.ok) {
            EXPECT_TRUE(lib.ok) << lib.error;
            EXPECT_TRUE(same_content(lib.content, own.content));
        } else {
            EXPECT_TRUE(own.error == lib.error || own.error.find("damaged") != std::string::npos ||
                        own.error.find("not supported") != std::string::npos)
                << own.error;
        }
    }
    // A key column repeated under another collation is a field of its own:
    // the library reads the file, the own reader declines it.
    std::string path = temp_path("repeated-key.db");
    {
        SqlFile f(path);
        f.exec(std::string(kHeaderSql) + kStandardSchema);
        f.exec(
            "DROP TABLE records; CREATE TABLE records(item INTEGER NOT NULL, index1 INTEGER NOT NULL,"
            " index2 INTEGER NOT NULL, count INTEGER NOT NULL, data BLOB NOT NULL,"
            " PRIMARY KEY (item, index1, index2, item COLLATE NOCASE)) WITHOUT ROWID");
        f.insert(content);
    }
    Loaded lib = load(path, Backend::sqlite3);
    Loaded own = load(path, Backend::own);
    EXPECT_TRUE(lib.ok) << lib.error;
    EXPECT_FALSE(own.ok);
    EXPECT_NE(own.error.find("not supported"), std::string::npos) << own.error;
}

// A scan gives the asked columns in the asked order, whatever their place in
// the record: the rowid for its alias, a column asked twice in both places,
// NULL for a field that a record written before ALTER TABLE lacks, reals for
// integers in a REAL column; a missing field of a column with a default is
// declined.
TEST(SqliteReader, ScansTheAskedColumns) {
    std::string path = temp_path("scan.db");
    {
        SqlFile f(path);
        f.exec(
            "CREATE TABLE t(a INTEGER PRIMARY KEY, b TEXT, c REAL);"
            "INSERT INTO t VALUES (1, 'x', 2);"
            "ALTER TABLE t ADD COLUMN d;"
            "INSERT INTO t VALUES (2, 'y', 3.5, x'0102');"
            "ALTER TABLE t ADD COLUMN e DEFAULT 7;");
    }
    auto text = [](const cdbio::sqlite_reader::Value& v) {
        using cdbio::sqlite_reader::Type;
        switch (v.type) {
            case Type::integer: return "i" + std::to_string(v.integer);
            case Type::real: return "r" + std::to_string(v.real);
            case Type::text: return "t" + std::string(reinterpret_cast<const char*>(v.data), v.size);
            case Type::blob: return "b" + std::to_string(v.size);
            default: return std::string("null");
        }
    };
    struct Case {
        std::vector<std::string> columns;
        const char* rows;    // the values of each row, rows ended by ';'
        const char* reason;  // of a refusal, or ""
    };
    const Case cases[] = {
        {{"c", "a", "b", "c"}, "r2.000000 i1 tx r2.000000;r3.500000 i2 ty r3.500000;", ""},
        {{"d", "B", "a"}, "null tx i1;b2 ty i2;", ""},
        {{"a", "a"}, "i1 i1;i2 i2;", ""},
        {{"b", "e"}, "", "cannot read (not supported: table t: a record without column e, which has a default value)"},
        {{"b", "f"}, "", "cannot read (table t: no stored column f)"},
    };
    cdbio::sqlite_reader::Database db;
    std::string reason;
    ASSERT_TRUE(db.open(path, reason)) << reason;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.columns.front() + " " + c.columns.back());
        std::string rows;
        reason.clear();
        bool ok = db.scan(
            "t", c.columns,
            [&](const cdbio::sqlite_reader::Value* v) {
                for (size_t i = 0; i < c.columns.size(); ++i) rows += (i ? " " : "") + text(v[i]);
                rows += ";";
                return true;
            },
            reason);
        EXPECT_EQ(ok, *c.reason == 0) << reason;
        EXPECT_EQ(reason, c.reason);
        if (ok) {
            EXPECT_EQ(rows, c.rows);
        }
    }
}

// A record of the records table with its serial types changed in place (the
// payload keeps its size): reserved types and fields that run past or stop
// short of the payload are refused by both readers; a serial type written
// in two bytes where one would do reads as SQLite reads it.
TEST(SqliteReader, ChecksTheFieldsOfARecord) {
    const std::string path = temp_path("one-record.db");
    ASSERT_TRUE(DbBuilder{}.words(10, 1, 2, {0x0102, 0x0304, 0x0506}).write(path));
    const std::string file = read_file(path);
    const size_t ps = static_cast<uint8_t>(file[16]) << 8 | static_cast<uint8_t>(file[17]);
    const size_t root = static_cast<size_t>(root_of(path, "records") - 1) * ps;
    const size_t cell = root + (static_cast<uint8_t>(file[root + 8]) << 8 | static_cast<uint8_t>(file[root + 9]));
    // Payload 15: header 6, types item 1 (one byte), index1 9 (the constant
    // 1), index2 1, count 1, data 24 (six bytes); the body 10, 2, 3, data.
    const std::string record("\x0f\x06\x01\x09\x01\x01\x18\x0a\x02\x03\x02\x01\x04\x03\x06\x05", 16);
    ASSERT_EQ(file.substr(cell, 16), record);
    auto with = [&](const std::string& bytes) {
        std::string s = file;
        s.replace(cell, bytes.size(), bytes);
        return s;
    };
    struct Case {
        const char* what;
        std::string bytes;  // from the cell's start
    };
    const Case refused[] = {
        {"item of the reserved type 10", std::string("\x0f\x06\x0a", 3)},
        {"count of the reserved type 11", std::string("\x0f\x06\x01\x09\x01\x0b", 6)},
        {"data past the payload", std::string("\x0f\x06\x01\x09\x01\x01\x1a", 7)},
        {"data short of the payload", std::string("\x0f\x06\x01\x09\x01\x01\x16", 7)},
        {"a header past the payload", std::string("\x0f\x10", 2)},
    };
    const std::string bad = temp_path("bad-record.db");
    for (const Case& c : refused) {
        SCOPED_TRACE(c.what);
        write_file(bad, with(c.bytes));
        Loaded lib = load(bad, Backend::sqlite3);
        Loaded own = load(bad, Backend::own);
        EXPECT_FALSE(lib.ok);
        EXPECT_FALSE(own.ok);
        EXPECT_NE(own.error.find("damaged"), std::string::npos) << own.error;
    }
    // The item's type as the two-byte varint 0x80 0x08 (the constant 0): the
    // header takes the byte that the item's value gave up.
    const std::string two_byte_path = temp_path("two-byte-type.db");
    write_file(two_byte_path, with(std::string("\x0f\x07\x80\x08\x09\x01\x01\x18\x02\x03", 10)));
    DbBuilder expected;
    expected.words(0, 1, 2, {0x0102, 0x0304, 0x0506});
    expect_both_load(two_byte_path, &expected);
}
