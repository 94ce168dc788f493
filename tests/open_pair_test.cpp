// The two databases of a delta opened at once: the result and message are
// those of opening them one after the other, and real opens in two threads
// give two databases that read apart.
#include <gtest/gtest.h>

#include <string>

#include "cdbio/tools/builder.h"
#include "cdbio/lib/databases.h"
#include "cli/open_pair.h"
#include "support/testdb.h"

namespace {

// Stands in for a database so that the outcome of each open can be chosen. `ok` comes first
// because the test sets it by aggregate initialisation, as in `FakeDb first{c.first_ok}`.
struct FakeDb {
    bool ok = true;
    bool opened = false;
    bool open(const std::string& path, std::string& message) {
        opened = true;
        // Written only on refusal, so the row where both opens succeed expects the message to stay
        // empty.
        if (!ok) message = path + ": refused";
        return ok;
    }
};

// A database handle closed at scope exit, as the tool keeps it.
struct OpenDb {
    // 0 means nothing is open, and the destructor then closes nothing.
    uint32_t handle = 0;
    bool open(const std::string& path, std::string& message) { return cdbio::db_open(path, handle, message); }
    ~OpenDb() {
        if (handle != 0) cdbio::db_close(handle);
    }
};

}  // namespace

TEST(OpenPair, MessageOfTheFirstThatFails) {
    struct Case {
        bool first_ok, second_ok;
        const char* message;
    };
    const Case cases[] = {
        {true, true, ""},
        {false, true, "old.db: refused"},
        {true, false, "new.db: refused"},
        {false, false, "old.db: refused"},
    };
    // When both refuse, the message must name old.db, whichever open ends first.
    for (const Case& c : cases) {
        FakeDb first{c.first_ok}, second{c.second_ok};
        std::string message;
        EXPECT_EQ(cli::open_pair(first, "old.db", second, "new.db", message), c.first_ok && c.second_ok);
        EXPECT_EQ(message, c.message);
        EXPECT_TRUE(first.opened);
    }
}

TEST(OpenPair, OpensTwoDatabasesThatReadApart) {
    cdbio::DbBuilder a, b;
    // Both databases hold the same keys and differ only in the word under 56, so a read that
    // reached the wrong one would show the other's value.
    a.words(10, 0, kNoIndex, {1}).words(56, 0, kNoIndex, {0x1111});
    b.words(10, 0, kNoIndex, {1}).words(56, 0, kNoIndex, {0x2222});
    const std::string pa = testsupport::temp_path("pair-a.db"), pb = testsupport::temp_path("pair-b.db");
    std::string error;
    ASSERT_TRUE(a.write(pa, &error) && b.write(pb, &error)) << error;
    for (int round = 0; round < 20; ++round) {
        OpenDb first, second;
        ASSERT_TRUE(cli::open_pair(first, pa, second, pb, error)) << error;
        ASSERT_NE(first.handle, second.handle);
        uint16_t word = 0;
        // db_rddtb takes no handle: it reads the database selected here, so each read needs its
        // own selection first.
        ASSERT_EQ(set_db_ptr(first.handle), 1);
        EXPECT_EQ(db_rddtb(56, 0, kNoIndex, &word, sizeof word), 1);
        EXPECT_EQ(word, 0x1111);
        ASSERT_EQ(set_db_ptr(second.handle), 1);
        EXPECT_EQ(db_rddtb(56, 0, kNoIndex, &word, sizeof word), 1);
        EXPECT_EQ(word, 0x2222);
        // Drops the selection before the destructors close both handles at the end of the round.
        set_db_ptr(0);
    }
    // Here the first open succeeds and the second fails; the message must name the missing file.
    OpenDb first, second;
    EXPECT_FALSE(cli::open_pair(first, pa, second, testsupport::temp_path("none.db"), error));
    EXPECT_NE(error.find("none.db: cannot open"), std::string::npos) << error;
}
