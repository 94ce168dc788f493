// Database files: the format written by the builder, the checks at open, the
// reads, and the registry of open databases.
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <sys/stat.h>

#include <array>
#include <filesystem>
#include <string>
#include <vector>

#include "cdbio/tools/builder.h"
#include "cdbio/tools/load.h"
#include "cdbio/lib/databases.h"
#include "items/record_view.h"
#include "support/testdb.h"

using cdbio::DbBuilder;
using testsupport::exec_sql;
using testsupport::temp_path;
using testsupport::TestDb;

namespace {

// Calls db_rddtb on a buffer filled with 0xA5, so a byte the call should have written but did not
// stands out. initial is laid over the start of the buffer, for the items that take their key from
// there, and must fit in it. The return value of db_rddtb goes to result, the buffer without its
// guard bytes to the caller.
std::vector<uint8_t> read(uint16_t item, uint16_t i1, uint16_t i2, size_t capacity, int& result,
                          std::vector<uint8_t> initial = {}) {
    // Two guard bytes past the capacity must stay untouched.
    std::vector<uint8_t> buf(capacity + 2, 0xA5);
    std::copy(initial.begin(), initial.end(), buf.begin());
    result = db_rddtb(item, i1, i2, buf.data(), capacity);
    EXPECT_EQ(buf[capacity], 0xA5);
    EXPECT_EQ(buf[capacity + 1], 0xA5);
    buf.resize(capacity);
    return buf;
}

// Runs any single statement on the file through SQLite itself, apart from the code under test, and
// returns the first column of the first row, or -1 when there is no row.
int64_t pragma(const std::string& path, const char* sql) {
    sqlite3* db = nullptr;
    sqlite3_open(path.c_str(), &db);
    sqlite3_stmt* st = nullptr;
    sqlite3_prepare_v2(db, sql, -1, &st, nullptr);
    int64_t v = sqlite3_step(st) == SQLITE_ROW ? sqlite3_column_int64(st, 0) : -1;
    // Must come before the close: sqlite3_close refuses to close a connection that still has a
    // statement.
    sqlite3_finalize(st);
    sqlite3_close(db);
    return v;
}

// Seven records and some rows of each other table, chosen at the edges: indexes and ports of 65535
// and 255, a record without data, one with count 255, device type 254, and a stored phy port of
// 0xFFFF, the value that a failed lookup also gives.
DbBuilder sample_builder() {
    DbBuilder b;
    // The last argument sets the count apart from the data: this record holds two words but says
    // 7, so a reader that worked the count out from the size would be caught.
    b.words(5, 1, kNoIndex, {0x1234, 0x5678}, 7)
        .words(10, 0, kNoIndex, {1})
        .bytes(20, 65535, 0, {}, 3)
        .bytes(21, 2, 3, {0xAB, 0xCD, 0xEF}, 255)
        .words(83, 7, 0xFFFD, {7, 0xFFFD, 0x4242})
        .words(238, 9, 0xFFFD, {9, 0xFFFD, 0x0101})
        .words(30, 7, 0xFFFD, {0x3030})
        .setting("country_code", 49)
        .setting("other", -5)
        .device(0, 0)
        .device(65535, 254)
        .port_map(1, 2, 3, 1, 400)
        .port_map(255, 255, 255, 0, 65535)
        .phy_port(4, 5, 1234)
        .phy_port(0, 0, 0xFFFF);
    return b;
}

TEST(CdbioFormat, BuilderRoundTripAndHeader) {
    DbBuilder b = sample_builder();
    std::string path = temp_path("round.db");
    std::string error;
    ASSERT_TRUE(b.write(path, &error)) << error;
    EXPECT_EQ(pragma(path, "PRAGMA application_id"), 1448100930);
    EXPECT_EQ(pragma(path, "PRAGMA user_version"), 1);
    EXPECT_EQ(pragma(path, "SELECT count(*) FROM records"), 7);
    // Item 20 has no data; it must be stored as an empty blob and not as NULL, which the checks at
    // open refuse.
    EXPECT_EQ(pragma(path, "SELECT typeof(data) = 'blob' FROM records WHERE item = 20"), 1);

    DbBuilder loaded;
    ASSERT_TRUE(cdbio::db_load(path, loaded, error)) << error;
    EXPECT_EQ(loaded.records.size(), b.records.size());
    // Equal sizes together with each key being found mean that both hold the same keys. The key is
    // looked up with count first, because operator[] would insert a missing one.
    for (const auto& [key, rec] : b.records) {
        ASSERT_TRUE(loaded.records.count(key));
        EXPECT_EQ(loaded.records[key].count, rec.count);
        EXPECT_EQ(loaded.records[key].data, rec.data);
    }
    EXPECT_EQ(loaded.settings, b.settings);
    EXPECT_EQ(loaded.devices, b.devices);
    EXPECT_EQ(loaded.port_maps, b.port_maps);
    EXPECT_EQ(loaded.phy_ports, b.phy_ports);
    // Words are stored low byte first: 0x1234 becomes 34 12.
    EXPECT_EQ(loaded.records[(DbBuilder::Key{5, 1, kNoIndex})].data, (std::vector<uint8_t>{0x34, 0x12, 0x78, 0x56}));

    // Writing again replaces the file and leaves no temporary file behind.
    ASSERT_TRUE(DbBuilder().words(1, 2, 3, {4}).write(path, &error)) << error;
    ASSERT_TRUE(cdbio::db_load(path, loaded, error)) << error;
    // The same builder held seven records and settings before, so this also shows that db_load
    // replaces the contents and does not add to them.
    EXPECT_EQ(loaded.records.size(), 1u);
    EXPECT_TRUE(loaded.settings.empty());
    size_t files = 0;
    for (const auto& e : std::filesystem::directory_iterator(std::filesystem::path(path).parent_path())) {
        // rfind with position 0 tests whether the entry starts with path, so a leftover named
        // after the file with a suffix would be counted too.
        files += e.path().string().rfind(path, 0) == 0;
    }
    EXPECT_EQ(files, 1u);
}

// A written file gets the mode the umask leaves, or keeps the one of the
// file it replaces; the image is the same database as the file.
TEST(CdbioFormat, BuilderGivesTheUsualModeAndTheSameImage) {
    DbBuilder b = testsupport::named_entry_db("Mode");
    // The mask keeps the permission bits and drops the file type that st_mode also holds.
    auto mode_of = [](const std::string& p) {
        struct stat st {};
        stat(p.c_str(), &st);
        return st.st_mode & 07777;
    };
    // The umask belongs to the whole process, so the old one is kept and put back after the
    // writes. Under 077 a new file comes out as 0600.
    const mode_t old_mask = umask(077);
    std::string fresh = temp_path("mode-fresh.db"), kept = temp_path("mode-kept.db");
    ASSERT_TRUE(b.write(fresh));
    testsupport::write_file(kept, "old");
    // chmod ignores the umask. The group's read bit in 0640 is one that 077 would remove, so
    // finding it after the write shows that the mode came from the replaced file.
    chmod(kept.c_str(), 0640);
    ASSERT_TRUE(b.write(kept));
    umask(old_mask);
    EXPECT_EQ(mode_of(fresh), 0600u);
    EXPECT_EQ(mode_of(kept), 0640u);

    // image gives the database as bytes in memory. Written out as they are, they must load to the
    // same records and settings as the file from write.
    std::string bytes, error;
    ASSERT_TRUE(b.image(bytes, error)) << error;
    std::string from_image = temp_path("mode-image.db");
    testsupport::write_file(from_image, bytes);
    DbBuilder x, y;
    ASSERT_TRUE(cdbio::db_load(fresh, x, error)) << error;
    ASSERT_TRUE(cdbio::db_load(from_image, y, error)) << error;
    // Has to stop the test on a mismatch, since the loop below tests i for the end and moves j
    // along with it.
    ASSERT_EQ(x.records.size(), y.records.size());
    for (auto i = x.records.begin(), j = y.records.begin(); i != x.records.end(); ++i, ++j) {
        EXPECT_EQ(i->first, j->first);
        EXPECT_EQ(i->second.data, j->second.data);
    }
    EXPECT_EQ(x.settings, y.settings);

    // image has no path to put before its message, but it reports the same kind of range error as
    // write.
    DbBuilder bad;
    bad.device(1, 255);
    EXPECT_FALSE(bad.image(bytes, error));
    EXPECT_NE(error.find("type 255 out of range"), std::string::npos) << error;
}

// Without a count, the builder takes the number of words and holds it within 1 to 255: no words
// give 1, 300 words give 255, and 3 give 3. A count passed in is not adjusted that way but
// refused.
TEST(CdbioFormat, BuilderCounts) {
    DbBuilder b;
    b.words(1, 0, 0, {}).words(2, 0, 0, std::vector<uint16_t>(300, 1)).words(3, 0, 0, {1, 2, 3});
    EXPECT_EQ(b.records[(DbBuilder::Key{1, 0, 0})].count, 1);
    EXPECT_EQ(b.records[(DbBuilder::Key{2, 0, 0})].count, 255);
    EXPECT_EQ(b.records[(DbBuilder::Key{3, 0, 0})].count, 3);
    EXPECT_TRUE(b.error().empty());

    // Each builder has already met its bad value when the table is set up; the error stays in it
    // until write reports it.
    struct Bad {
        const char* name;
        DbBuilder b;
        const char* reason;
    };
    Bad bad[] = {
        {"words count 0", DbBuilder().words(1, 2, 3, {1}, 0), "record (1, 2, 3): count 0 out of range"},
        {"words count 256", DbBuilder().words(1, 2, 3, {1}, 256), "count 256 out of range"},
        {"bytes count 0", DbBuilder().bytes(4, 5, 6, {1}, 0), "record (4, 5, 6): count 0"},
        {"device type 255", DbBuilder().device(7, 255), "device 7: type 255"},
        {"country code", DbBuilder().setting("country_code", int64_t{1} << 40), "country_code"},
    };
    for (auto& c : bad) {
        SCOPED_TRACE(c.name);
        std::string path = temp_path("bad.db"), error;
        // A refused value must not reach the public maps, not even in part.
        EXPECT_TRUE(c.b.records.empty() && c.b.devices.empty() && c.b.settings.empty());
        EXPECT_FALSE(c.b.write(path, &error));
        // write puts the path before the reason and leaves no file behind.
        EXPECT_NE(error.find(path + ": "), std::string::npos) << error;
        EXPECT_NE(error.find(c.reason), std::string::npos) << error;
        EXPECT_FALSE(std::filesystem::exists(path));
    }
    // Values placed into the public maps directly are checked at write as well.
    DbBuilder direct;
    // Assigning to the map goes past the check in words, so write has to find the zero count
    // itself.
    direct.records[{1, 1, 1}] = cdbio::Record{0, {}};
    std::string error;
    EXPECT_FALSE(direct.write(temp_path("direct.db"), &error));
    EXPECT_NE(error.find("count 0"), std::string::npos) << error;
}

// Each case damages a valid file in one way and expects both db_open and db_load to refuse it,
// with the same message naming the path and the exact cause.
TEST(CdbioFormat, RefusedFiles) {
    struct Case {
        const char* name;
        const char* sql;  // applied to a valid file; null: the file is missing, "": not SQLite
        const char* reason;
    };
    // SQLite does not hold these columns to their declared types: 'one' stays text and 1.5 stays a
    // real number, so the reader has to check each value's type. Two cases recreate records
    // without any constraint, which lets a NULL and a repeated key into the file.
    const Case cases[] = {
        {"missing file", nullptr, "cannot open (No such file or directory)"},
        {"not SQLite", "", "not an SQLite database file"},
        {"application id", "PRAGMA application_id = 305419896",
         "not a database file of this kind (application id 0x12345678)"},
        {"version", "PRAGMA user_version = 2", "unsupported format version 2 (expected 1)"},
        {"missing table", "DROP TABLE phy_ports", "missing table phy_ports"},
        {"view instead of table", "DROP TABLE devices; CREATE VIEW devices AS SELECT 1 AS number, 2 AS type",
         "missing table devices"},
        {"missing column",
         "DROP TABLE port_map; CREATE TABLE port_map(slot INTEGER, port INTEGER, sub_port INTEGER, assigned INTEGER)",
         "table port_map lacks column logical"},
        {"item out of range", "INSERT INTO records VALUES (65536, 0, 0, 1, x'00')",
         "table records, column item: value 65536 out of range (0..65535)"},
        {"negative index", "INSERT INTO records VALUES (1, -1, 0, 1, x'00')", "column index1: value -1 out of range"},
        {"count 0", "INSERT INTO records VALUES (1, 0, 0, 0, x'00')", "column count: value 0 out of range (1..255)"},
        {"count 256", "INSERT INTO records VALUES (1, 0, 0, 256, x'00')", "column count: value 256 out of range"},
        {"count as text", "INSERT INTO records VALUES (1, 0, 0, 'one', x'00')",
         "column count: holds text, expected an integer"},
        {"count as real", "INSERT INTO records VALUES (1, 0, 0, 1.5, x'00')",
         "column count: holds a real number, expected an integer"},
        {"data as text", "INSERT INTO records VALUES (1, 0, 0, 1, 'abc')", "column data: holds text, expected a blob"},
        {"data NULL",
         "DROP TABLE records; CREATE TABLE records(item, index1, index2, count, data);"
         "INSERT INTO records VALUES (1, 0, 0, 1, NULL)",
         "column data: holds NULL, expected a blob"},
        {"duplicate record",
         "DROP TABLE records; CREATE TABLE records(item, index1, index2, count, data);"
         "INSERT INTO records VALUES (1, 0, 0, 1, x'00'); INSERT INTO records VALUES (1, 0, 0, 2, x'00')",
         "table records: duplicate key"},
        {"device type 255", "INSERT INTO devices VALUES (3, 255)", "table devices, column type: value 255"},
        {"device number", "INSERT INTO devices VALUES (65536, 1)", "table devices, column number: value 65536"},
        {"port slot", "INSERT INTO port_map VALUES (256, 0, 0, 1, 1)", "table port_map, column slot: value 256"},
        {"port logical", "INSERT INTO port_map VALUES (1, 0, 0, 1, 65536)", "column logical: value 65536"},
        {"phy port", "INSERT INTO phy_ports VALUES (1, 1, 70000)", "table phy_ports, column phy_port: value 70000"},
        {"phy position", "INSERT INTO phy_ports VALUES (1, 256, 1)", "column position: value 256"},
        {"country code", "UPDATE settings SET value = 4294967296 WHERE name = 'country_code'",
         "country_code out of range"},
        {"setting value as text", "INSERT INTO settings VALUES ('x', 'y')",
         "table settings, column value: holds text, expected an integer"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string path = temp_path("refused.db");
        if (c.sql != nullptr && *c.sql == '\0') {
            // The file needs contents, since SQLite takes an empty file for an empty database.
            testsupport::write_file(path, std::string(4096, 'x'));
        } else if (c.sql != nullptr) {
            std::string error;
            ASSERT_TRUE(sample_builder().write(path, &error)) << error;
            exec_sql(path, c.sql);
        }
        // Taken before the attempt, to show that a refused file leaves no entry in the registry.
        size_t open_before = cdbio::db_open_count();
        uint32_t handle = 0;
        std::string error;
        EXPECT_FALSE(cdbio::db_open(path, handle, error));
        EXPECT_EQ(handle, 0u);
        EXPECT_EQ(cdbio::db_open_count(), open_before);
        // The message must start with the path; the reason may stand anywhere after it.
        EXPECT_EQ(error.rfind(path + ": ", 0), 0u) << error;
        EXPECT_NE(error.find(c.reason), std::string::npos) << error;

        DbBuilder out;
        // Holds one record before the failing load, so that a load which cleared or partly filled
        // its target would show.
        out.words(1, 1, 1, {1});
        std::string load_error;
        EXPECT_FALSE(cdbio::db_load(path, out, load_error));
        EXPECT_EQ(load_error, error);
        EXPECT_EQ(out.records.size(), 1u);  // left unchanged
    }
}

// Without write permission the open must still succeed, so it cannot depend on changing the file
// or its header. The bytes are compared after the close, when anything held back would have been
// written.
TEST(CdbioFormat, OpenLeavesFileUnchanged) {
    std::string path = temp_path("ro.db"), error;
    ASSERT_TRUE(sample_builder().write(path, &error)) << error;
    std::string before = testsupport::read_file(path);
    std::filesystem::permissions(path, std::filesystem::perms::owner_read);
    uint32_t handle = 0;
    ASSERT_TRUE(cdbio::db_open(path, handle, error)) << error;
    cdbio::db_close(handle);
    EXPECT_EQ(testsupport::read_file(path), before);
}

// Each test gets a new fixture, and with it a newly opened sample database. The selection is
// shared by the whole process, so SetUp makes it and TearDown clears it for the tests that follow;
// TearDown runs before the member db is destroyed.
class CdbioRead : public ::testing::Test {
protected:
    void SetUp() override { db.select(); }
    void TearDown() override { set_db_ptr(0); }
    TestDb db{sample_builder()};
};

// The return value is the stored count, whatever the buffer holds. Record (5, 1) has four bytes:
// with room for 8 the rest becomes 0xFF, with room for 3 the copy ends in the middle of the second
// word, and both return 7.
TEST_F(CdbioRead, RecordCutToCapacityAndFilled) {
    int r = 0;
    EXPECT_EQ(read(5, 1, kNoIndex, 8, r), (std::vector<uint8_t>{0x34, 0x12, 0x78, 0x56, 0xFF, 0xFF, 0xFF, 0xFF}));
    EXPECT_EQ(r, 7);
    EXPECT_EQ(read(5, 1, kNoIndex, 3, r), (std::vector<uint8_t>{0x34, 0x12, 0x78}));
    EXPECT_EQ(r, 7);
    EXPECT_EQ(read(21, 2, 3, 4, r), (std::vector<uint8_t>{0xAB, 0xCD, 0xEF, 0xFF}));
    EXPECT_EQ(r, 255);
    EXPECT_EQ(read(20, 65535, 0, 2, r), (std::vector<uint8_t>{0xFF, 0xFF}));  // empty record
    EXPECT_EQ(r, 3);
    // With no buffer at all the call still tells the count, so a caller can ask whether a record
    // exists.
    EXPECT_EQ(db_rddtb(5, 1, kNoIndex, nullptr, 0), 7);
}

TEST_F(CdbioRead, NoRecordFillsBuffer) {
    // Starts at -1, so the 0 below must come from the call.
    int r = -1;
    // The bytes 1, 2, 3 placed in the buffer must be gone: a missing record overwrites all of it
    // and does not leave old data standing.
    EXPECT_EQ(read(5, 2, kNoIndex, 6, r, {1, 2, 3}), std::vector<uint8_t>(6, 0xFF));
    EXPECT_EQ(r, 0);
    EXPECT_EQ(read(6, 1, kNoIndex, 6, r), std::vector<uint8_t>(6, 0xFF));
    EXPECT_EQ(r, 0);
}

TEST_F(CdbioRead, KeyedItemsTakeIndexesFromBuffer) {
    int r = 0;
    // Two words, low byte first: index 7 and index 0xFFFD, as they stand at the start of the
    // stored record.
    const std::vector<uint8_t> key7{7, 0, 0xFD, 0xFF};
    // Item 83 is found by the key in the buffer, whatever the arguments say.
    EXPECT_EQ(read(83, 0, 0, 8, r, key7), (std::vector<uint8_t>{7, 0, 0xFD, 0xFF, 0x42, 0x42, 0xFF, 0xFF}));
    EXPECT_EQ(r, 3);
    // The other way round: the arguments name a stored record but the buffer asks for index 8, so
    // nothing is found.
    EXPECT_EQ(read(83, 7, 0xFFFD, 8, r, {8, 0, 0xFD, 0xFF}), std::vector<uint8_t>(8, 0xFF));
    EXPECT_EQ(r, 0);
    // Item 238 is keyed in the same way; its arguments 1, 1 match no record, yet the key in the
    // buffer finds one.
    read(238, 1, 1, 6, r, {9, 0, 0xFD, 0xFF});
    EXPECT_EQ(r, 3);
    // Other items ignore the buffer's contents.
    read(30, 0, 0, 4, r, key7);
    EXPECT_EQ(r, 0);
    read(30, 7, 0xFFFD, 4, r);
    EXPECT_EQ(r, 1);
    // A buffer too short for the key reads the missing bytes as 0xFF.
    EXPECT_EQ(read(83, 7, 0xFFFD, 2, r, {7, 0}), (std::vector<uint8_t>{0xFF, 0xFF}));
    EXPECT_EQ(r, 0);
}

// A record read in place gives the bytes and count that db_rddtb copies,
// and reads past its end as the 0xFF that db_rddtb fills in.
TEST_F(CdbioRead, RecordInPlaceReadsAsTheCopy) {
    struct Case {
        uint16_t item, i1, i2;
        size_t capacity;
    };
    const Case cases[] = {
        {5, 1, kNoIndex, 8}, {5, 1, kNoIndex, 3}, {5, 1, kNoIndex, 0},  // cut to the buffer
        {21, 2, 3, 4},       {21, 2, 3, 3},       {21, 2, 3, 5},        // odd sizes
        {20, 65535, 0, 2},                                              // an empty record
        {5, 2, kNoIndex, 6}, {6, 1, kNoIndex, 6}, {30, 0, 0, 4},        // absent
        {30, 7, 0xFFFD, 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.item << "," << c.i1 << "," << c.i2 << " in " << c.capacity);
        int r = 0;
        const std::vector<uint8_t> copy = read(c.item, c.i1, c.i2, c.capacity, r);
        const RecordView view = RecordView::read(c.item, c.i1, c.i2, c.capacity);
        EXPECT_EQ(view.r, r);
        // An odd capacity leaves its last byte outside the words: 3 bytes make one word.
        EXPECT_EQ(view.words, c.capacity / 2);
        std::vector<uint8_t> bytes, words;
        for (size_t i = 0; i < c.capacity; ++i) bytes.push_back(view.byte(i));
        EXPECT_EQ(bytes, copy);
        for (size_t i = 0; i < c.capacity / 2; ++i) {
            // Taken apart low byte first, so that the words can be compared with the copied bytes.
            words.push_back(static_cast<uint8_t>(view.word(i)));
            words.push_back(static_cast<uint8_t>(view.word(i) >> 8));
        }
        // The copy is cut to the bytes that make whole words; the byte comparison above covers an
        // odd last one.
        EXPECT_EQ(words, std::vector<uint8_t>(copy.begin(), copy.begin() + static_cast<std::ptrdiff_t>(words.size())));
        EXPECT_EQ(view.byte(c.capacity + 1), 0xFF);
    }
    // Keyed items are addressed by their indexes; the record is the whole row.
    const DbRecord keyed = db_record(83, 7, 0xFFFD);
    // The size and count must hold before the bytes are read through the pointer.
    ASSERT_EQ(keyed.count, 3);
    ASSERT_EQ(keyed.size, 6u);
    EXPECT_EQ(std::vector<uint8_t>(keyed.bytes, keyed.bytes + keyed.size),
              (std::vector<uint8_t>{7, 0, 0xFD, 0xFF, 0x42, 0x42}));
    // Nothing selected: nothing found.
    set_db_ptr(0);
    const DbRecord none = db_record(5, 1, kNoIndex);
    EXPECT_EQ(none.count, 0);
    EXPECT_EQ(none.size, 0u);
    EXPECT_EQ(none.bytes, nullptr);
}

TEST_F(CdbioRead, LookupsWithAndWithoutRows) {
    EXPECT_EQ(db_rddtb_country_code(), 49);
    EXPECT_EQ(db_rddtb_device_typ(0), 0);
    EXPECT_EQ(db_rddtb_device_typ(65535), 254);
    // An unknown device gives 0xFF. Since type 255 is refused both when building and at open, this
    // cannot be mistaken for a stored type; type 0 can be stored.
    EXPECT_EQ(db_rddtb_device_typ(1), 0xFF);

    // Filled with other values first, so the checks show what the call wrote: out[0] the assigned
    // flag and out[1] the logical port.
    uint16_t out[2] = {0xAAAA, 0xBBBB};
    EXPECT_EQ(db_calc_phy_to_log_port(1, 2, 3, out), 1);
    EXPECT_EQ(out[0], 1);
    EXPECT_EQ(out[1], 400);
    EXPECT_EQ(db_calc_phy_to_log_port(255, 255, 255, out), 1);
    EXPECT_EQ(out[1], 65535);
    EXPECT_EQ(db_calc_phy_to_log_port(1, 2, 4, out), 0);

    uint16_t phy[1] = {0};
    EXPECT_EQ(db_calc_slot_relport_phyport(4, 5, phy), 1);
    EXPECT_EQ(phy[0], 1234);
    EXPECT_EQ(db_calc_slot_relport_phyport(0, 0, phy), 1);  // a stored 0xFFFF is still a row
    EXPECT_EQ(phy[0], 0xFFFF);
    // Set back to 0, so the 0xFFFF below must come from the failed call. As a stored port can have
    // that value too, the return value is what tells a row from a missing one.
    phy[0] = 0;
    EXPECT_EQ(db_calc_slot_relport_phyport(5, 4, phy), 0);
    EXPECT_EQ(phy[0], 0xFFFF);

    // A database without settings gives country code 0. Selecting it takes the place of the
    // fixture's database.
    TestDb empty{DbBuilder().words(1, 1, 1, {1})};
    empty.select();
    EXPECT_EQ(db_rddtb_country_code(), 0);
}

// Two databases hold different values under the same key, so each read shows which one is
// selected. Handles are nonzero, because 0 stands for no database.
TEST(CdbioRegistry, SelectAndClose) {
    TestDb a{DbBuilder().words(1, 0, 0, {0xA}).setting("country_code", 1)};
    TestDb b{DbBuilder().words(1, 0, 0, {0xB}).setting("country_code", 2)};
    ASSERT_NE(a.handle(), 0u);
    ASSERT_NE(b.handle(), 0u);
    EXPECT_NE(a.handle(), b.handle());
    EXPECT_LT(a.handle(), 1000u);
    // The databases open at this point are the base that the counts below are compared with.
    size_t open = cdbio::db_open_count();

    int r = 0;
    // set_db_ptr returns 1 when it selected a database and 0 when nothing is selected afterwards.
    EXPECT_EQ(set_db_ptr(b.handle()), 1);
    EXPECT_EQ(read(1, 0, 0, 2, r)[0], 0xB);
    EXPECT_EQ(db_rddtb_country_code(), 2);
    EXPECT_EQ(set_db_ptr(a.handle()), 1);
    EXPECT_EQ(read(1, 0, 0, 2, r)[0], 0xA);

    // A selection's token selects its database again, whatever came between.
    const void* token_a = db_selection();
    EXPECT_EQ(set_db_ptr(b.handle()), 1);
    const void* token_b = db_selection();
    EXPECT_NE(token_a, token_b);
    db_reselect(token_a);
    EXPECT_EQ(read(1, 0, 0, 2, r)[0], 0xA);
    EXPECT_EQ(db_rddtb_country_code(), 1);
    db_reselect(token_b);
    EXPECT_EQ(read(1, 0, 0, 2, r)[0], 0xB);
    EXPECT_EQ(set_db_ptr(0), 0);
    EXPECT_EQ(db_selection(), nullptr);
    // Selects a database again, so that set_db_ptr(0) below has something to undo.
    EXPECT_EQ(set_db_ptr(a.handle()), 1);

    // An unknown handle selects nothing: every read finds nothing.
    auto nothing_found = [&] {
        EXPECT_EQ(read(1, 0, 0, 2, r), std::vector<uint8_t>(2, 0xFF));
        EXPECT_EQ(r, 0);
        EXPECT_EQ(db_rddtb_country_code(), 0);
        EXPECT_EQ(db_rddtb_device_typ(0), 0xFF);
        uint16_t out[2] = {1, 1};
        EXPECT_EQ(db_calc_phy_to_log_port(0, 0, 0, out), 0);
        EXPECT_EQ(db_calc_slot_relport_phyport(0, 0, out), 0);
        // Written by the phy port lookup just above, the last call to use out.
        EXPECT_EQ(out[0], 0xFFFF);
    };
    EXPECT_EQ(set_db_ptr(0), 0);
    nothing_found();
    // Handles are positive, so this sum is larger than both and belongs to neither.
    EXPECT_EQ(set_db_ptr(a.handle() + b.handle() + 100), 0);
    nothing_found();

    // Closing the selected database deselects it; unknown handles are ignored.
    {
        std::string error;
        uint32_t c = 0;
        // Opens the file of a once more. It gets an entry of its own, so the count goes up by one
        // although the path is already open.
        ASSERT_TRUE(cdbio::db_open(a.path(), c, error)) << error;
        EXPECT_EQ(cdbio::db_open_count(), open + 1);
        EXPECT_EQ(set_db_ptr(c), 1);
        cdbio::db_close(c);
        EXPECT_EQ(cdbio::db_open_count(), open);
        nothing_found();
        // The handle of a closed database is unknown from then on, and closing it again or closing
        // 0 leaves the count as it is.
        EXPECT_EQ(set_db_ptr(c), 0);
        cdbio::db_close(c);
        cdbio::db_close(0);
        EXPECT_EQ(cdbio::db_open_count(), open);
    }
    // The other database is still open and readable after all this.
    EXPECT_EQ(set_db_ptr(b.handle()), 1);
    EXPECT_EQ(read(1, 0, 0, 2, r)[0], 0xB);
    set_db_ptr(0);
}

TEST(CdbioImage, ManyRecords) {
    // Enough records to make the table grow several times.
    DbBuilder b;
    // The second index is i * 3, at most 14997, so it does not wrap in 16 bits. As i is also the
    // first index, no two keys are the same and all 5000 records remain.
    for (uint16_t i = 0; i < 5000; ++i) b.words(static_cast<uint16_t>(i % 7), i, static_cast<uint16_t>(i * 3), {i});
    TestDb db{b};
    db.select();
    int r = 0;
    for (uint16_t i = 0; i < 5000; ++i) {
        std::vector<uint8_t> got = read(static_cast<uint16_t>(i % 7), i, static_cast<uint16_t>(i * 3), 2, r);
        ASSERT_EQ(r, 1);
        // Puts the word together from its two bytes, low byte first; each record holds its own
        // number, so a lookup that landed on another record would show.
        ASSERT_EQ(got[0] | got[1] << 8, i);
    }
    // A near miss: record 1 has the indexes 1 and 3 but belongs to item 1, so a lookup that
    // compared the indexes and not the item would wrongly find it.
    read(0, 1, 3, 2, r);
    EXPECT_EQ(r, 0);
    set_db_ptr(0);
}

}  // namespace
