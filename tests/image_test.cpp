// The image of an open database: both readers deliver the builder's files in
// key order, reads find every record whatever order a file stores its rows
// in, absent keys around them read as absent, and two rows with one key are
// refused also when they are far apart.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <tuple>
#include <vector>

#include "cdbio/tools/builder.h"
#include "cdbio/tools/load.h"
#include "cdbio/lib/databases.h"
#include "cdbio/lib/format.h"
#include "support/testdb.h"

using cdbio::DbBuilder;
using testsupport::exec_sql;
using testsupport::temp_path;

namespace {

// Dense, gapped, sparse and extreme keys, with records of varied length.
DbBuilder mixed_builder() {
    DbBuilder b;
    // The bytes follow from the running number k, so neighbouring records differ and a read that
    // lands on the wrong one shows: k = 1 with n = 2 gives 31, 32 and k = 2 gives 62, 63. The cast
    // keeps the low byte for larger k.
    auto data = [](unsigned k, size_t n) {
        std::vector<uint8_t> d(n);
        for (size_t i = 0; i < n; ++i) d[i] = static_cast<uint8_t>(k * 31 + i);
        return d;
    };
    unsigned k = 0;
    for (uint16_t i1 = 0; i1 < 300; ++i1) b.bytes(1, i1, kNoIndex, data(++k, 2), 1);
    for (uint16_t i1 = 0; i1 < 50; ++i1) {
        for (uint16_t i2 = 0; i2 < 16; ++i2) {
            // Keys whose indexes add up to a multiple of 5 are left out, so gaps lie in different
            // places for each i1. Lengths run from 0 to 6, with empty records at i2 = 0, 7 and 14,
            // and the count 1 + i2 differs along the row.
            if ((i1 + i2) % 5 != 0) b.bytes(2, i1, i2, data(++k, i2 % 7), static_cast<uint8_t>(1 + i2));
        }
    }
    for (uint16_t i1 : std::initializer_list<uint16_t>{0, 1000, 40000, 65535}) {
        // Both ends of the index range: the probe one below index 0 wraps to 65535, which is
        // itself a stored key here, so the neighbour checks meet present keys too.
        for (uint16_t i2 : std::initializer_list<uint16_t>{0, 65535}) b.bytes(3, i1, i2, data(++k, 4), 2);
    }
    // Dense with gaps, and a few records far beyond the others.
    for (uint16_t i1 = 0; i1 < 200; ++i1) {
        if (i1 % 7 != 3) b.bytes(5, i1, kNoIndex, data(++k, 2), 1);
    }
    for (uint16_t i1 : std::initializer_list<uint16_t>{900, 16448, 30000}) b.bytes(5, i1, kNoIndex, data(++k, 3), 1);
    for (uint16_t i1 = 100; i1 <= 110; i1 += 2) b.bytes(7, i1, 5, data(++k, 3), 3);
    // A record without bytes but with count 4: a read has to return 4 and still leave the whole
    // buffer at the fill value.
    b.bytes(9, 65535, 65535, {}, 4);
    b.bytes(65535, 65535, 65535, data(++k, 1), 255);
    // Slots 1, 4, 7 and 10 with the even ports 0 to 6, so each port + 1 probed by expect_reads is
    // absent. The sub ports are 0, 2, 1, 0 in that order; slot 1, port 0 gets the logical number
    // 508.
    for (uint8_t slot = 1; slot < 12; slot += 3) {
        for (uint8_t p = 0; p < 8; p += 2) {
            b.port_map(slot, p, p % 3, p % 2, static_cast<uint16_t>(500 + slot * 8 + p));
            b.phy_port(slot, p, static_cast<uint16_t>(slot * 100 + p));
        }
    }
    // The largest keys of both port tables. The probe at port + 1 wraps from 255 to 0, which slot
    // 255 does not have.
    b.port_map(255, 255, 255, 1, 65535);
    b.phy_port(255, 255, 65535);
    return b;
}

// The same database with every table rebuilt as a table with row ids whose
// rows lie in a scrambled order.
void scramble(const std::string& path) {
    std::string sql = "BEGIN;";
    const char* tables[][2] = {{"records", "item * 7919 + index1 * 31 + index2"},
                               {"port_map", "slot * 7919 + port * 31 + sub_port"},
                               {"phy_ports", "slot * 7919 + position * 31"}};
    for (const auto& t : tables) {
        // CREATE TABLE AS copies columns and rows but no key, so the ORDER BY decides the order in
        // which rows are stored. For slot 1 of port_map the sort values of ports 0, 2, 4 and 6 are
        // 856, 920, 981 and 33, so port 6 comes first.
        sql += std::string("CREATE TABLE s AS SELECT * FROM ") + t[0] + " ORDER BY (" + t[1] + ") % 1009;";
        // The rename gives the copy the old table's name and frees the name s for the next turn of
        // the loop.
        sql += std::string("DROP TABLE ") + t[0] + "; ALTER TABLE s RENAME TO " + t[0] + ";";
    }
    exec_sql(path, sql + "COMMIT;");
}

// Records every key in the order the reader delivers it.
class OrderSink : public cdbio::format::Sink {
public:
    bool record(uint16_t item, uint16_t i1, uint16_t i2, uint8_t, const uint8_t*, size_t) override {
        records.push_back({item, i1, i2});
        return true;
    }
    bool setting(const std::string&, int64_t) override { return true; }
    bool device(uint16_t, uint8_t) override { return true; }
    bool port_map(uint8_t slot, uint8_t port, uint8_t sub_port, uint16_t, uint16_t) override {
        ports.push_back({slot, port, sub_port});
        return true;
    }
    bool phy_port(uint8_t slot, uint8_t position, uint16_t) override {
        phy.push_back({slot, position, 0});
        return true;
    }
    // Tuples compare element by element, which is the key order the tests expect. Physical ports
    // carry a constant 0 as third element to share the type.
    std::vector<std::tuple<int, int, int>> records, ports, phy;
};

// Every record and port of b reads back from the open database, and the
// keys next to them that b lacks read as absent.
void expect_reads(const DbBuilder& b) {
    auto check = [&](uint16_t item, uint16_t i1, uint16_t i2) {
        auto it = b.records.find({item, i1, i2});
        // Prefilled with 0xA5, so a byte the read leaves untouched differs from the expected 0xFF
        // fill. A record of the two bytes 31, 32 must give 31, 32 and six times 0xFF; a record
        // longer than 8 bytes would be cut to the buffer; an absent one must give 0xFF throughout.
        std::vector<uint8_t> buf(8, 0xA5);
        int r = db_rddtb(item, i1, i2, buf.data(), buf.size());
        std::vector<uint8_t> want(8, 0xFF);
        if (it != b.records.end()) {
            std::copy_n(it->second.data.begin(), std::min<size_t>(8, it->second.data.size()), want.begin());
        }
        EXPECT_EQ(r, it == b.records.end() ? 0 : it->second.count) << item << " " << i1 << " " << i2;
        EXPECT_EQ(buf, want) << item << " " << i1 << " " << i2;
    };
    for (const auto& [key, rec] : b.records) {
        auto [item, i1, i2] = key;
        check(item, i1, i2);
        // The casts wrap at both ends, 0 - 1 to 65535 and 65535 + 1 to 0. A neighbour may itself
        // be stored, so check looks each key up in b instead of expecting absence.
        for (int d : {-1, 1}) {
            check(item, static_cast<uint16_t>(i1 + d), i2);
            check(item, i1, static_cast<uint16_t>(i2 + d));
            check(static_cast<uint16_t>(item + d), i1, i2);
        }
    }
    // Items the mixed builder does not use, lying before, between and after its own. For an empty
    // builder these are the only record reads made.
    for (uint16_t item : std::initializer_list<uint16_t>{0, 4, 8, 10, 65534}) check(item, 0, 0);
    for (const auto& [key, value] : b.port_maps) {
        auto [slot, port, sub] = key;
        for (int d : {0, 1}) {
            uint16_t out[2] = {0xAAAA, 0xAAAA};
            auto p = static_cast<uint8_t>(port + d);
            auto found = b.port_maps.find({slot, p, sub});
            // The result says whether the row exists, not what it holds: a row whose first value
            // is 0 still returns 1. The two output values are compared for rows that exist.
            EXPECT_EQ(db_calc_phy_to_log_port(slot, p, sub, out), found != b.port_maps.end() ? 1 : 0);
            if (found != b.port_maps.end()) {
                EXPECT_EQ(out[0], found->second.first);
                EXPECT_EQ(out[1], found->second.second);
            }
        }
    }
    for (const auto& [key, value] : b.phy_ports) {
        for (int d : {0, 1}) {
            uint16_t out[1] = {0};
            auto pos = static_cast<uint8_t>(key.second + d);
            auto found = b.phy_ports.find({key.first, pos});
            EXPECT_EQ(db_calc_slot_relport_phyport(key.first, pos, out), found != b.phy_ports.end() ? 1 : 0);
            // An absent position must overwrite the 0 set above with 0xFFFF. Position 255 of slot
            // 255 stores that same value, so there the return value alone tells a hit from a miss.
            EXPECT_EQ(out[0], found != b.phy_ports.end() ? found->second : 0xFFFF);
        }
    }
}

}  // namespace

TEST(Image, BothReadersDeliverBuiltFilesInKeyOrder) {
    const std::string path = temp_path("ordered.db");
    std::string error;
    ASSERT_TRUE(mixed_builder().write(path, &error)) << error;
    for (auto backend : {cdbio::format::Backend::sqlite3, cdbio::format::Backend::own}) {
        SCOPED_TRACE(backend == cdbio::format::Backend::own ? "own reader" : "SQLite library");
        OrderSink sink;
        ASSERT_TRUE(cdbio::format::read_file(path, sink, error, backend)) << error;
        // is_sorted also holds for a list with rows missing, so the size check is what shows that
        // the reader delivered as many records as were built.
        EXPECT_EQ(sink.records.size(), mixed_builder().records.size());
        EXPECT_TRUE(std::is_sorted(sink.records.begin(), sink.records.end()));
        EXPECT_TRUE(std::is_sorted(sink.ports.begin(), sink.ports.end()));
        EXPECT_TRUE(std::is_sorted(sink.phy.begin(), sink.phy.end()));
    }
}

TEST(Image, ReadsFindEveryRecordInAnyStoredOrder) {
    const DbBuilder b = mixed_builder();
    for (bool scrambled : {false, true}) {
        SCOPED_TRACE(scrambled ? "rows scrambled" : "rows in key order");
        const std::string path = temp_path(scrambled ? "scrambled.db" : "ordered.db");
        std::string error;
        ASSERT_TRUE(b.write(path, &error)) << error;
        // Has to happen between write and db_open, because the database is read through the handle
        // opened below.
        if (scrambled) scramble(path);
        uint32_t handle = 0;
        ASSERT_TRUE(cdbio::db_open(path, handle, error)) << error;
        ASSERT_EQ(set_db_ptr(handle), 1);
        expect_reads(b);
        set_db_ptr(0);
        cdbio::db_close(handle);
    }
}

TEST(Image, EmptyDatabaseReadsNothing) {
    const std::string path = temp_path("empty.db");
    std::string error;
    ASSERT_TRUE(DbBuilder{}.write(path, &error)) << error;
    uint32_t handle = 0;
    ASSERT_TRUE(cdbio::db_open(path, handle, error)) << error;
    ASSERT_EQ(set_db_ptr(handle), 1);
    // With nothing in the builder the loops over its keys do not run, which leaves the fixed
    // items; the port lookups therefore follow separately.
    expect_reads(DbBuilder{});
    uint16_t out[2] = {0, 0};
    EXPECT_EQ(db_calc_phy_to_log_port(0, 0, 0, out), 0);
    EXPECT_EQ(db_calc_slot_relport_phyport(0, 0, out), 0);
    set_db_ptr(0);
    cdbio::db_close(handle);
}

// Two rows with one key with other rows between them: found only once all
// rows are in, with the message of a duplicate next to its twin.
TEST(Image, RefusesDuplicateKeysFarApart) {
    struct Case {
        const char* sql;
        const char* table;
    };
    // Each table is created again without a key, since a key would make SQLite refuse the second
    // row. The twins differ in their other columns, so equal keys alone must be enough to refuse
    // the file.
    const Case cases[] = {
        {"DROP TABLE records; CREATE TABLE records(item, index1, index2, count, data);"
         "INSERT INTO records VALUES (1, 0, 0, 1, x'00'), (2, 0, 0, 1, x'00'), (1, 0, 0, 2, x'01')",
         "records"},
        {"DROP TABLE port_map; CREATE TABLE port_map(slot, port, sub_port, assigned, logical);"
         "INSERT INTO port_map VALUES (3, 1, 0, 1, 500), (1, 0, 0, 1, 501), (3, 1, 0, 0, 0)",
         "port_map"},
        {"DROP TABLE phy_ports; CREATE TABLE phy_ports(slot, position, phy_port);"
         "INSERT INTO phy_ports VALUES (2, 0, 1), (1, 0, 2), (2, 0, 3)",
         "phy_ports"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.table);
        const std::string path = temp_path("twice.db");
        std::string error;
        ASSERT_TRUE(DbBuilder{}.write(path, &error)) << error;
        exec_sql(path, c.sql);
        const size_t open_before = cdbio::db_open_count();
        uint32_t handle = 0;
        EXPECT_FALSE(cdbio::db_open(path, handle, error));
        EXPECT_EQ(error, path + ": table " + c.table + ": duplicate key");
        // A refused open must not leave a database counted as open.
        EXPECT_EQ(cdbio::db_open_count(), open_before);
        DbBuilder loaded;
        std::string load_error;
        EXPECT_FALSE(cdbio::db_load(path, loaded, load_error));
        EXPECT_EQ(load_error, error);
    }
}

// Records that lie in the file's image point into it, which the database
// keeps; records of overflow pages are copied. Both stay readable, byte for
// byte, when the file is gone and other databases came and went.
TEST(Image, RecordsOutliveTheirFile) {
    DbBuilder b;
    std::vector<uint8_t> large(20000);
    for (size_t i = 0; i < large.size(); ++i) large[i] = static_cast<uint8_t>(i * 7 + 1);
    // One record for each way of holding data: a few bytes, a long run, none at all, and bytes
    // that include 0xFF and 0x00, which must not be taken for an end or for fill.
    b.bytes(5, 1, kNoIndex, {1, 2, 3, 4}, 2)
        .bytes(5, 2, kNoIndex, large, 255)  // over several overflow pages
        .bytes(5, 3, kNoIndex, {}, 1)
        .bytes(9, 0, 0, {0xFF, 0x00, 0x7F}, 1);
    const std::string path = temp_path("outlive.db");
    std::string error;
    ASSERT_TRUE(b.write(path, &error)) << error;
    uint32_t handle = 0;
    ASSERT_TRUE(cdbio::db_open(path, handle, error)) << error;
    // From here on the records can come from nothing but what the open database holds. The
    // databases built and dropped in the loop below give freed memory a chance to be reused before
    // the comparison.
    std::remove(path.c_str());
    for (int i = 0; i < 3; ++i) {
        testsupport::TestDb other(mixed_builder());
    }
    ASSERT_EQ(set_db_ptr(handle), 1);
    for (const auto& [key, rec] : b.records) {
        auto [item, i1, i2] = key;
        SCOPED_TRACE(testing::Message() << item << "," << i1 << "," << i2);
        const DbRecord found = db_record(item, i1, i2);
        EXPECT_EQ(found.count, rec.count);
        ASSERT_EQ(found.size, rec.data.size());
        // An empty record has no bytes to compare, so its pointer is not looked at.
        if (found.size > 0) {
            EXPECT_TRUE(std::equal(rec.data.begin(), rec.data.end(), found.bytes));
        }
    }
    set_db_ptr(0);
    cdbio::db_close(handle);
}
