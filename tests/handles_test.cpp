// Database handles: what the registry hands out, and what the entry points
// do with a handle that is not open.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "cdbio/lib/databases.h"
#include "dbprint.h"
#include "support/testdb.h"

namespace {

using testsupport::read_file;
using testsupport::temp_path;
using testsupport::TestDb;

cdbio::DbBuilder small_db(uint16_t k) {
    cdbio::DbBuilder b;
    b.words(10, 0, kNoIndex, {1});
    b.words(11, kNoIndex, kNoIndex, {static_cast<uint16_t>(5 + k), 1, 99});
    b.words(21, 0, kNoIndex, {4});
    return b;
}

uint32_t open_or_fail(const std::string& path) {
    std::string error;
    uint32_t h = 0;
    EXPECT_TRUE(cdbio::db_open(path, h, error)) << error;
    return h;
}

// Every call with a handle that is not open returns 0 and leaves the output
// as it was: an existing report keeps its bytes, a new name is not created.
TEST(Handles, PrintWithAHandleThatIsNotOpenFailsAndTouchesNoFile) {
    TestDb good(small_db(0));
    const uint32_t closed = open_or_fail(good.path());
    cdbio::db_close(closed);
    const struct {
        const char* what;
        uint32_t handle;
    } kBad[] = {
        {"zero", 0},
        {"never returned", 0xFFFFFFFFu},
        // Names the same slot as an open handle on any array below 2^20 slots.
        {"slot of an open one", good.handle() + (1u << 20)},
        {"closed", closed},
    };
    const std::string old_report = temp_path("old.txt");
    const std::string new_report = temp_path("new.txt");
    const char* path = good.path().c_str();
    for (const auto& bad : kBad) {
        SCOPED_TRACE(bad.what);
        for (int mode : {0, 1}) {
            for (const std::string& out : {old_report, new_report}) {
                if (out == old_report) testsupport::write_file(out, "previous report");
                const char* o = out.c_str();
                EXPECT_EQ(PrintVOD(mode, bad.handle, o), 0);
                EXPECT_EQ(PrintDeltaVOD(mode, bad.handle, good.handle(), path, path, o), 0);
                EXPECT_EQ(PrintDeltaVOD(mode, good.handle(), bad.handle, path, path, o), 0);
                EXPECT_EQ(PrintDeltaVOD(mode, bad.handle, bad.handle, path, nullptr, o), 0);
                if (out == old_report)
                    EXPECT_EQ(read_file(out), "previous report");
                else
                    EXPECT_FALSE(std::filesystem::exists(out));
            }
        }
    }
    // The open one still prints.
    EXPECT_FALSE(testsupport::print_report(good.handle()).empty());
}

// Handles stay distinct and small while the registry grows, a closed handle
// stays closed when others open after it, and each handle reads its own file.
TEST(Handles, ManyOpenAndClosedHandles) {
    constexpr uint16_t kFiles = 3;
    std::vector<std::unique_ptr<TestDb>> files;
    std::vector<std::string> reports;
    for (uint16_t k = 0; k < kFiles; ++k) {
        files.push_back(std::make_unique<TestDb>(small_db(k)));
        reports.push_back(testsupport::print_report(files.back()->handle()));
    }
    ASSERT_NE(reports[0], reports[1]);
    const size_t open_before = cdbio::db_open_count();

    std::vector<uint32_t> open, closed;
    for (int i = 0; i < 200; ++i) open.push_back(open_or_fail(files[i % kFiles]->path()));
    // Close every other one, then open as many again.
    for (size_t i = 0; i < open.size(); i += 2) {
        cdbio::db_close(open[i]);
        closed.push_back(open[i]);
        open[i] = 0;
    }
    for (int i = 0; i < 100; ++i) open.push_back(open_or_fail(files[i % kFiles]->path()));
    EXPECT_EQ(cdbio::db_open_count(), open_before + 200);

    std::set<uint32_t> seen;
    for (size_t i = 0; i < open.size(); ++i) {
        if (open[i] == 0) continue;
        EXPECT_TRUE(seen.insert(open[i]).second) << "handle " << open[i] << " twice";
        EXPECT_LT(open[i], 1000u);
        // Opened as file i % kFiles, in either round.
        const std::string& expected = reports[(i < 200 ? i : i - 200) % kFiles];
        EXPECT_EQ(testsupport::print_report(open[i]), expected) << "handle " << open[i];
    }
    for (uint32_t h : closed) {
        EXPECT_EQ(seen.count(h), 0u);
        EXPECT_EQ(set_db_ptr(h), 0) << "closed handle " << h;
    }
    for (uint32_t h : open) cdbio::db_close(h);
    EXPECT_EQ(cdbio::db_open_count(), open_before);
    set_db_ptr(0);
}

}  // namespace
