// The test section list: while one is set, runs print it instead of their
// mode's list. The fuzz target prints a few sections per input this way.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/sections.h"
#include "support/testdb.h"

namespace {

using testsupport::print_report;
using testsupport::TestDb;

cdbio::DbBuilder fixture() {
    cdbio::DbBuilder b;
    std::vector<uint8_t> language(68, 0);
    b.bytes(10, 0, kNoIndex, language, 1);
    b.words(11, kNoIndex, kNoIndex, {7, 2, 24}, 3);
    b.words(15, kNoIndex, kNoIndex, {0, 9, 30, 0}, 4);
    b.setting("country_code", 41);
    for (uint8_t slot = 1; slot <= 3; ++slot) {
        b.words(424, slot, kNoIndex, {9});
        for (uint8_t pos = 0; pos < 8; ++pos) b.port_map(slot, pos, 0, 1, static_cast<uint16_t>(500 + slot * 8 + pos));
    }
    for (uint16_t e = 0; e < 6; ++e) b.words(55, e, kNoIndex, {'A', 'b', static_cast<uint16_t>('0' + e)});
    return b;
}

// Clears the list when a test ends, whatever happened.
struct ClearList {
    ~ClearList() { set_test_section_list(nullptr, 0); }
};

TEST(TestSectionList, TheModesListsPrintAsTheirModes) {
    ClearList clear;
    TestDb db(fixture());
    const std::string full = print_report(db.handle(), 0), brief = print_report(db.handle(), 1);
    ASSERT_NE(full, brief);
    ASSERT_TRUE(set_test_section_list(short_list.data(), short_list.size()));
    EXPECT_EQ(print_report(db.handle(), 0), brief);
    ASSERT_TRUE(set_test_section_list(full_list.data(), full_list.size()));
    EXPECT_EQ(print_report(db.handle(), 1), full);
    ASSERT_FALSE(set_test_section_list(nullptr, 0));
    EXPECT_EQ(print_report(db.handle(), 1), brief);
    EXPECT_EQ(print_report(db.handle(), 0), full);
}

// A list that is the start of the full list prints the start of the full
// printout; the longer the list, the longer the start.
TEST(TestSectionList, TheStartOfTheFullListPrintsTheStartOfTheFullPrintout) {
    ClearList clear;
    TestDb db(fixture());
    const std::string full = print_report(db.handle(), 0);
    size_t previous = 0;
    const size_t kEntries[] = {2, 3, 11, 101, 200, 300, kFullListSize};
    for (size_t entries : kEntries) {
        SCOPED_TRACE(entries);
        ASSERT_TRUE(set_test_section_list(full_list.data(), entries));
        const std::string part = print_report(db.handle(), 1);
        EXPECT_EQ(full.compare(0, part.size(), part), 0);
        EXPECT_GT(part.size(), previous);
        previous = part.size();
    }
    EXPECT_EQ(previous, full.size());
}

TEST(TestSectionList, RefusedListsLeaveTheModesLists) {
    ClearList clear;
    TestDb db(fixture());
    const std::string brief = print_report(db.handle(), 1);
    const std::vector<uint16_t> too_long(kFullListSize + 1, 0);
    const struct {
        const char* what;
        std::vector<uint16_t> list;
    } kRefused[] = {
        {"empty", {}},
        {"first line only", {0}},
        {"not starting with section 0", {6, 7}},
        {"id out of range", {0, 6, kSectionIdCount}},
        {"longer than the full list", too_long},
    };
    for (const auto& c : kRefused) {
        SCOPED_TRACE(c.what);
        ASSERT_TRUE(set_test_section_list(full_list.data(), full_list.size()));
        EXPECT_FALSE(set_test_section_list(c.list.data(), c.list.size()));
        EXPECT_EQ(print_report(db.handle(), 1), brief);
    }
}

}  // namespace
