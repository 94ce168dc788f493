#include <gtest/gtest.h>

#include <functional>
#include <set>
#include <string>

#include "engine/dispatch.h"
#include "engine/dispatch_table.h"
#include "engine/sections.h"
#include "support/heading_expect.h"
#include "core/line.h"
#include "print/print.h"
#include "support/testdb.h"

using namespace expect;
using testsupport::line_text;
using testsupport::listed_ids;
using testsupport::place_cursor;

namespace {

std::string row_of(uint16_t section, uint16_t row, uint16_t rows) {
    place_cursor(section, row, rows);
    clear_line();
    put_chars(reinterpret_cast<const uint8_t*>("junk"), 4);  // cleared by build_row
    build_row();
    return line_text();
}

const std::string kEol = "\r\n";

}  // namespace

TEST(DispatchTable, EveryListedSectionHasExactlyOneAction) {
    const auto ids = listed_ids();
    EXPECT_EQ(ids.size(), 354u);
    for (uint16_t s : ids) EXPECT_EQ(dispatch_action_entries(s), 1u) << "section " << s;
    EXPECT_EQ(dispatch_action_ids(), 354u);
    for (uint16_t s = 0; s < 400; ++s) {
        EXPECT_LE(dispatch_closing_entries(s), 1u) << "section " << s;
        if (ids.count(s)) continue;
        EXPECT_EQ(dispatch_action_entries(s), 0u) << "section " << s;
        EXPECT_EQ(dispatch_closing_entries(s), 0u) << "section " << s;
    }
}

class RowOutput : public ::testing::Test {
protected:
    RowOutput() : db_(builder()) {
        db_.select();
        prepare_run(0);  // the text tables for the expected texts
    }
    static cdbio::DbBuilder builder() {
        cdbio::DbBuilder b;
        b.words(577, 2, kNoIndex, {1});  // item 577 (3) stays absent
        b.words(495, kNoIndex, kNoIndex, {0});
        b.words(385, kNoIndex, kNoIndex, {115});
        b.words(21, 0, kNoIndex, {4});
        b.words(21, 3, kNoIndex, {2});
        b.words(212, 0, kNoIndex, {7});
        return b;
    }
    testsupport::TestDb db_;
};

struct RowCase {
    uint16_t section;
    uint16_t row;
    uint16_t rows;
    std::function<std::string()> expected;
};

TEST_F(RowOutput, EndsEachRowByItsSection) {
    const RowCase cases[] = {
        // The heading alone, or the heading and an empty line.
        {6, 0, 1, [] { return text_w(566, 5) + text_w(495, 40) + kEol; }},
        {7, 0, 1, [] { return blanks(5) + ref(495) + kEol + kEol; }},
        {14, 0, 1, [] { return text_w(559, 7) + text_w(1302, 40) + kEol; }},
        {15, 0, 1, [] { return blanks(7) + ref_w(1302, 40) + kEol + kEol; }},
        {49, 0, 2,
         [] { return text_w(559, 7) + text(489) + kEol + blanks(7) + text_w(446, 20) + " " + ref(446) + kEol + kEol; }},
        {177, 0, 1, [] { return text_ref(507, 40) + kEol + text_w(1259, 6) + text_w(635, 19) + kEol + kEol; }},
        {181, 0, 1, [] { return text_ref(1341, 40) + kEol + text_w(1259, 6) + text_w(559, 7) + kEol + kEol; }},
        // A closing empty line only after the last row.
        {93, 0, 2, [] { return text_w(570, 7) + numbers(1, 10, true, 5) + kEol; }},
        {93, 1, 2, [] { return blanks(7) + numbers(11, 20, true, 5) + kEol + kEol; }},
        // Single values, with or without the closing empty line.
        {5, 0, 1, [] { return text_ref(1059, 40) + text(620) + kEol + kEol; }},
        {324, 0, 1, [] { return text_ref(1351, 40) + text(1422) + kEol + kEol; }},
        {202, 3, 1, [] { return text_ref(744, 40) + text(746) + kEol; }},
        {280, 0, 1, [] { return text_ref(756, 40) + "07" + kEol; }},
        {337, 0, 1, [] { return ref_w(1141, 40, 1140) + kEol; }},
        // No active device.
        {77, 0, 1, [] { return text_ref(492, 40) + "0" + kEol; }},
        // Item 577 (2) set, (3) absent.
        {119, 0, 1, [] { return text_w(560, 6) + text_w(460, 20) + kEol + kEol; }},
        {197, 0, 1, [] { return kEol; }},
        {199, 0, 1, [] { return kEol; }},
        // Neither heading nor action.
        {262, 0, 500, [] { return kEol; }},
        {305, 0, 1, [] { return kEol; }},
    };
    for (const auto& c : cases) {
        const std::string got = row_of(c.section, c.row, c.rows);
        EXPECT_EQ(got, c.expected()) << "section " << c.section << " row " << c.row;
    }
}

// Without item 577 (2) section 121 prints bare line endings and no closing line.
TEST(RowItem577, Section121WithoutItemIsEmptyLines) {
    for (const bool zero_record : {false, true}) {
        cdbio::DbBuilder b;
        if (zero_record) b.words(577, 2, kNoIndex, {0});
        b.words(577, 3, kNoIndex, {1});
        testsupport::TestDb db(b);
        db.select();
        prepare_run(0);
        EXPECT_EQ(row_of(121, 0, 120), kEol);
        EXPECT_EQ(row_of(121, 119, 120), kEol);
        EXPECT_EQ(row_of(119, 0, 1), kEol);
    }
}

TEST(RowSection0, StartReportBuildsTheFirstLine) {
    testsupport::TestDb db{cdbio::DbBuilder{}};
    db.select();
    prepare_run(0);
    for (int mode : {0, 1}) {
        prepare_run(mode);
        start_report();
        EXPECT_EQ(line_text(), kEol + text(503) + "/" + text(502) + ":" + blanks(3) + blanks(3) + kEol + kEol + kEol);
        EXPECT_EQ(cursor().entry, 1u);
    }
}

// A whole run over an empty database: every row is built, the single values
// stand with their labels and the tables with their title and reference lines.
TEST(RowReport, FullRunShowsHeadingsInOrder) {
    testsupport::TestDb db{cdbio::DbBuilder{}};
    const std::string report = testsupport::print_report(db.handle(), 0);
    db.select();
    prepare_run(0);
    const std::string expected[] = {
        kEol + text(503) + "/" + text(502) + ":" + blanks(6) + kEol + kEol + kEol,
        text_ref(727, 40) + kEol,
        text_ref(1059, 40) + kEol + kEol,
        blanks(5) + ref(495) + kEol + kEol,
        text_w(559, 7) + text_w(442, 20) + text_w(443, 17) + text_w(445, 20) + kEol,
        blanks(7) + ref_w(442, 20) + ref_w(443, 17) + ref_w(445, 20) + kEol + kEol,
        text_ref(1351, 40) + kEol + kEol,
        text_w(1473, 10) + text_w(1471, 20) + text_w(1071, 20) + text(1472) + kEol,
    };
    size_t at = 0;
    for (const auto& line : expected) {
        const size_t found = report.find(line, at);
        ASSERT_NE(found, std::string::npos) << "missing or out of order: " << line;
        at = found + line.size();
    }
    EXPECT_EQ(report.rfind(expected[0], 0), 0u);
}
