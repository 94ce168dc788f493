// Findings of the fuzz targets and of the speed work, each as a small fixture.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "dbprint.h"
#include "core/line.h"
#include "support/testdb.h"

namespace {

using testsupport::TestDb;

// Every line of a report, split after each LF.
std::vector<std::string> lines_of(const std::string& report) {
    std::vector<std::string> out;
    size_t start = 0;
    for (size_t i = 0; i < report.size(); ++i) {
        if (report[i] != '\n') continue;
        out.push_back(report.substr(start, i + 1 - start));
        start = i + 1;
    }
    if (start < report.size()) out.push_back(report.substr(start));
    return out;
}

std::string delta_report(int mode, const TestDb& a, const TestDb& b, const std::string& first_path,
                         const std::string& second_path) {
    const std::string out = testsupport::temp_path("delta.txt");
    EXPECT_EQ(PrintDeltaVOD(mode, a.handle(), b.handle(), first_path.c_str(), second_path.c_str(), out.c_str()), 1);
    return testsupport::read_file(out);
}

// A dial string of 52 words in the 20-column dial number field of section
// 372 (item 389) carried the row's line past the 135 bytes a row's line
// should hold; the line primitives cut it at the line buffer, and the row
// still ends with CR LF.
TEST(Regressions, OverlongDialStringIsCutAtTheLineBuffer) {
    cdbio::DbBuilder b;
    for (uint16_t r = 0; r < 3; ++r) b.words(389, r, kNoIndex, std::vector<uint16_t>(52, 0x0000), 52);
    TestDb db(b);
    for (int mode : {0, 1}) {
        const std::string report = testsupport::print_report(db.handle(), mode);
        size_t longest = 0;
        for (const std::string& line : lines_of(report)) {
            longest = std::max(longest, line.size());
            EXPECT_LE(line.size(), kLineBufSize) << line;
            ASSERT_GE(line.size(), 2u);
            EXPECT_EQ(line.substr(line.size() - 2), "\r\n");
        }
        // The fixture does reach past what a row's line should hold.
        EXPECT_GT(longest, kRowLineMax) << "mode " << mode;
    }
    // In a delta the same lines stand behind "-- " or as changed lines.
    TestDb empty(cdbio::DbBuilder{});
    for (const TestDb* second : {&db, &empty}) {
        const TestDb* first = second == &db ? &empty : &db;
        for (const std::string& line : lines_of(delta_report(1, *first, *second, first->path(), second->path()))) {
            EXPECT_LE(line.size(), kLineBufSize + 3) << line;
            EXPECT_EQ(line.back(), '\n');
        }
    }
}

// A print call reads the language once per database selection; the delta
// title is composed with the second database selected, so it is in that
// database's language whatever the first one holds.
TEST(Regressions, DeltaTitleTakesTheLanguageOfTheSecondDatabase) {
    auto in_language = [](uint8_t language) {
        cdbio::DbBuilder b;
        std::vector<uint8_t> rec(68, 0);
        rec[0] = language;
        b.bytes(10, 0, kNoIndex, rec, 1);
        return b;
    };
    TestDb brd(in_language(0)), other(in_language(1));
    const std::string p1 = testsupport::temp_path("one.db"), p2 = testsupport::temp_path("two.db");
    testsupport::write_file(p1, "1");
    testsupport::write_file(p2, "2");
    auto title = [&](const TestDb& a, const TestDb& b) {
        const std::string report = delta_report(1, a, b, p1, p2);
        return report.substr(0, report.find("\r\n", 2));
    };
    const std::string brd_title = title(brd, brd), other_title = title(other, other);
    ASSERT_NE(brd_title, other_title) << "the fixture's two languages have the same title";
    EXPECT_EQ(title(brd, other), other_title);
    EXPECT_EQ(title(other, brd), brd_title);
    // A printout after one in another language is in its own language.
    const std::string alone = testsupport::print_report(brd.handle(), 1);
    EXPECT_NE(testsupport::print_report(other.handle(), 1), alone);
    EXPECT_EQ(testsupport::print_report(brd.handle(), 1), alone);
}

}  // namespace
