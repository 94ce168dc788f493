// Which reader reads a file: the own reader with the SQLite library behind
// it reads what the own reader declines as not supported through the
// library, from a fresh start, and refuses every other bad file with the own
// reader's message.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "cdbio/tools/builder.h"
#include "cdbio/lib/databases.h"
#include "cdbio/lib/format.h"
#include "support/read_back.h"
#include "support/testdb.h"

using cdbio::DbBuilder;
using cdbio::format::Backend;
using testsupport::exec_sql;
using testsupport::Loaded;
using testsupport::temp_path;

namespace {

constexpr const char* kRows =
    "INSERT INTO records VALUES (10, 0, 65535, 1, x'0100'), (56, 3, 65535, 2, x'12f4ffff');"
    "INSERT INTO settings VALUES ('country_code', 49);"
    "INSERT INTO devices VALUES (7, 2);"
    "INSERT INTO port_map VALUES (1, 0, 0, 1, 500);"
    "INSERT INTO phy_ports VALUES (1, 0, 3);";

// Reads path into a sink that already holds a row, as one left over from a
// first attempt would.
Loaded load(const std::string& path, Backend backend) {
    DbBuilder leftover;
    leftover.words(999, 1, 1, {1});
    return testsupport::load(path, backend, std::move(leftover));
}

}  // namespace

TEST(Backend, LibraryReadsWhatTheOwnReaderDoesNotSupport) {
    const std::string path = temp_path("utf16.db");
    exec_sql(path, std::string("PRAGMA encoding = 'UTF-16le';") + cdbio::format::kHeaderSql +
                       cdbio::format::kTablesSql + kRows);
    Loaded own = load(path, Backend::own);
    ASSERT_FALSE(own.ok);
    EXPECT_EQ(own.error, path + ": cannot read (not supported: text encoding UTF-16; only UTF-8 is supported)");

    Loaded lib = load(path, Backend::sqlite3);
    Loaded both = load(path, Backend::own_then_sqlite3);
    ASSERT_TRUE(lib.ok) << lib.error;
    ASSERT_TRUE(both.ok) << both.error;
    EXPECT_EQ(both.content.records.count({999, 1, 1}), 0u);  // the leftover row is gone
    ASSERT_EQ(both.content.records.size(), 2u);
    for (const auto& [key, rec] : both.content.records) {
        ASSERT_EQ(lib.content.records.count(key), 1u);
        EXPECT_EQ(lib.content.records.at(key).data, rec.data);
        EXPECT_EQ(lib.content.records.at(key).count, rec.count);
    }
    EXPECT_EQ(both.content.settings, (std::map<std::string, int64_t>{{"country_code", 49}}));
    EXPECT_EQ(both.content.devices.size(), 1u);
    EXPECT_EQ(both.content.port_maps.size(), 1u);
    EXPECT_EQ(both.content.phy_ports.size(), 1u);
}

TEST(Backend, OtherRefusalsKeepTheOwnReadersMessage) {
    struct Case {
        const char* name;
        std::string bytes;  // the file; empty: a valid file changed by sql
        const char* sql;
    };
    const Case cases[] = {
        {"not SQLite", std::string(4096, 'x'), ""},
        {"truncated", "SQLite format 3", ""},
        {"foreign application id", "", "PRAGMA application_id = 7"},
        {"bad value", "", "INSERT INTO devices VALUES (8, 255)"},
        {"duplicate", "",
         "DROP TABLE phy_ports; CREATE TABLE phy_ports(slot, position, phy_port);"
         "INSERT INTO phy_ports VALUES (1, 0, 3), (2, 0, 4), (1, 0, 5)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = temp_path("bad.db");
        if (!c.bytes.empty()) {
            testsupport::write_file(path, c.bytes);
        } else {
            std::string error;
            ASSERT_TRUE(DbBuilder{}.write(path, &error)) << error;
            exec_sql(path, c.sql);
        }
        Loaded own = load(path, Backend::own);
        Loaded both = load(path, Backend::own_then_sqlite3);
        EXPECT_FALSE(own.ok);
        EXPECT_FALSE(both.ok);
        EXPECT_EQ(both.error, own.error);
        EXPECT_EQ(both.error.find("not supported"), std::string::npos) << both.error;
    }
}

// Whichever reader is the default, a file in UTF-16 opens and reads as its
// UTF-8 twin (with the own reader the default, through the library behind it).
TEST(Backend, DefaultOpensUtf16Files) {
    const std::string path = temp_path("utf16-open.db");
    exec_sql(path, std::string("PRAGMA encoding = 'UTF-16le';") + cdbio::format::kHeaderSql +
                       cdbio::format::kTablesSql + kRows);
    uint32_t handle = 0;
    std::string error;
    ASSERT_TRUE(cdbio::db_open(path, handle, error)) << error;
    ASSERT_EQ(set_db_ptr(handle), 1);
    uint8_t buf[6];
    EXPECT_EQ(db_rddtb(56, 3, kNoIndex, buf, sizeof buf), 2);
    EXPECT_EQ(std::vector<uint8_t>(buf, buf + 6), (std::vector<uint8_t>{0x12, 0xF4, 0xFF, 0xFF, 0xFF, 0xFF}));
    EXPECT_EQ(db_rddtb_country_code(), 49);
    EXPECT_EQ(db_rddtb_device_typ(7), 2);
    set_db_ptr(0);
    cdbio::db_close(handle);
}
