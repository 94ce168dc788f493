// Entry rows: one line per entry, its call number first; section 36 only the
// assigned entries.
#include <gtest/gtest.h>

#include <set>

#include "items/row_printers.h"
#include "support/row_fixture.h"

using cdbio::DbBuilder;
using testsupport::TestDb;
using namespace rowtest;

namespace {

// Section 36 is left out because it has a printer of its own, print_assigned_entry_row; the test
// below adds it back in its count of 18 + 1.
const std::set<uint16_t> kEntrySections = {16, 30,  33,  39,  42,  45,  48,  50,  52,
                                           83, 106, 107, 114, 115, 146, 261, 334, 356};

TEST(EntryRows, ServesItsSectionsOnly) {
    TestDb db(DbBuilder{});
    db.select();
    // The set drops repeated ids from the list. The database is empty, yet a served section still
    // gives a non-empty line, because missing values leave blanks or fill characters; an empty
    // line therefore means that the printer does not handle the section.
    for (uint16_t s : std::set<uint16_t>(full_list.begin(), full_list.end())) {
        std::string line = row_line(s, 0, print_entry_row);
        EXPECT_EQ(!line.empty(), kEntrySections.count(s) != 0) << s;
    }
    // With section 36, nineteen sections list the entry table.
    EXPECT_EQ(kEntrySections.size() + 1, 19u);
}

// Item 56 gives the call number, padded to 7 characters. Item 1123 is filled with dashes to 12 and
// then with blanks to 20: "5551234" gets 5 dashes and 8 blanks, and an absent record gives 12
// dashes. The 22 digits of entry 6 exceed both widths.
TEST(EntryRows, Section83CallNumberAndDashFilledNumber) {
    DbBuilder b;
    b.words(56, 4, N, dial("123"));
    b.words(56, 5, N, dial("4711"));
    b.words(1123, 5, N, dial("5551234"));
    b.words(1123, 6, N, dial(std::string(22, '7')));
    TestDb db(b);
    db.select();
    EXPECT_EQ(row_line(83, 4, print_entry_row), "123" + blanks(4) + dashes(12) + blanks(8));
    EXPECT_EQ(row_line(83, 5, print_entry_row), "4711   5551234-----" + blanks(8));
    // A number wider than its column gets no blanks after it.
    EXPECT_EQ(row_line(83, 6, print_entry_row), blanks(7) + std::string(22, '7'));
}

// Row 0 means entry 0 in section 106 but entry 620 in section 107. Stored words are shown plus
// one, right-aligned in two places: 4 gives " 5", 0 gives " 1" and 9 gives "10". An absent word in
// a middle column keeps its two blanks, while an absent last one adds nothing to the line.
TEST(EntryRows, Sections106And107DifferInTheirEntries) {
    DbBuilder b;
    b.words(56, 0, N, dial("100"));
    b.words(56, 620, N, dial("720"));
    b.words(119, 620, N, {4});
    b.words(117, 620, N, {0});
    b.words(118, 620, N, {9});
    b.words(119, 0, N, {1});
    TestDb db(b);
    db.select();
    EXPECT_EQ(row_line(107, 0, print_entry_row),
              "720    " + blanks(9) + " 5" + blanks(9) + blanks(9) + " 1" + blanks(9) + blanks(9) + "10");
    EXPECT_EQ(row_line(106, 0, print_entry_row),
              "100    " + blanks(9) + " 2" + blanks(9) + blanks(9) + blanks(11) + blanks(9));
}

TEST(EntryRows, ColumnsByEntryOrRow) {
    DbBuilder b;
    b.words(55, 2, N, name("Miller"));
    b.words(171, 2, N, {1});
    b.words(162, 2, N, {0});
    b.words(307, 622, N, {1});
    b.words(460, 2, N, {0xFFFF});
    TestDb db(b);
    db.select();
    const std::string t171 = item_text(171, 2), t162 = item_text(162, 2);
    EXPECT_EQ(row_line(30, 2, print_entry_row), blanks(7) + t171 + "Miller" + blanks(11) + padded(t162, 20));
    // Section 115 reads item 307 of entry 622, section 114 of entry 2.
    const std::string t622 = item_text(307, 622), t2 = item_text(307, 2);
    // Entry 2 has no record of item 307, so section 114 must show 19 blanks, while section 115
    // takes its text from entry 2 + 620.
    EXPECT_EQ(t2, "");
    EXPECT_EQ(row_line(115, 2, print_entry_row), blanks(7) + padded(t622, 19));
    EXPECT_EQ(row_line(114, 2, print_entry_row), blanks(7) + padded(t2, 19));
    EXPECT_EQ(row_line(16, 2, print_entry_row), blanks(7) + "------");
}

TEST(EntryRows, Section334LeadsWithItsText) {
    DbBuilder b;
    b.words(56, 1, N, dial("12"));
    b.words(513, 1, N, {6});
    TestDb db(b);
    db.select();
    // The stored 6 is shown as 7, right-aligned in three places, and the call number is padded to
    // 7 characters as in the other sections.
    EXPECT_EQ(row_line(334, 1, print_entry_row), text_of(559) + " " + "12     " + "  7");
}

TEST(EntryRows, AssignedEntryWalk) {
    struct Case {
        const char* name;
        std::vector<std::pair<uint16_t, uint16_t>> assigned;  // entry, item 124 word
        std::vector<std::string> lines;
        uint16_t end_row;
    };
    const std::string t = text_of(702);
    // The number printed is the low byte of the word plus one: 0x0104 gives 4 + 1, shown as "05",
    // and 254 gives "255". The word 0xFFFF prints no line.
    const Case cases[] = {
        {"none", {}, {}, 500},
        {"entries 3 and 7", {{3, 0}, {7, 0x0104}}, {"333    " + t + " 01", "777    " + t + " 05"}, 500},
        {"entry 0 and the last", {{0, 11}, {499, 98}}, {"       " + t + " 12", "       " + t + " 99"}, 499},
        {"unassigned words", {{5, 0xFFFF}, {6, 254}}, {"       " + t + " 255"}, 500},
    };
    for (const Case& c : cases) {
        DbBuilder b;
        b.words(56, 3, N, dial("333"));
        b.words(56, 7, N, dial("777"));
        for (auto [e, w] : c.assigned) b.words(124, e, N, {w});
        TestDb db(b);
        db.select();
        auto rows = walk(36, print_assigned_entry_row);
        EXPECT_EQ(printed_lines(rows), c.lines) << c.name;
        EXPECT_EQ(rows.back().row, c.end_row) << c.name;
        // When entries remain after the last assigned one, a further call finds nothing, prints
        // nothing and leaves the row at 500, which adds one element to the walk. If entry 499
        // itself is assigned, the walk ends on its line, so two lines take two calls.
        EXPECT_EQ(rows.size(), c.lines.size() + (c.end_row == 500 ? 1 : 0)) << c.name;
    }
}

// With no assigned entry the first call leaves the row at the row count and
// the engine goes on with the next section.
TEST(EntryRows, AssignedEntryWalkEndsTheSection) {
    TestDb db(DbBuilder{});
    db.select();
    place(36);
    const uint16_t entry = cursor().entry;
    run_row_printer(print_assigned_entry_row);
    EXPECT_EQ(testsupport::line_text(), "");
    EXPECT_EQ(cursor().row, 500);
    // A row equal to the row count makes advance_cursor leave the section, rather than try a row
    // 501.
    ASSERT_TRUE(advance_cursor());
    EXPECT_EQ(cursor().entry, entry + 1);
    EXPECT_EQ(current_section(), 37);
}

}  // namespace
