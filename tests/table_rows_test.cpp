// Numbered table rows: the entry number and a fixed list of the entry's items.
#include <gtest/gtest.h>

#include <map>
#include <set>

#include "items/row_printers.h"
#include "support/row_fixture.h"

using cdbio::DbBuilder;
using testsupport::TestDb;
using namespace rowtest;

namespace {

struct Printer {
    const char* name;
    RowPrinter print;
    std::set<uint16_t> sections;
};

// The sections each printer serves, as the row dispatch calls them.
const Printer kPrinters[] = {
    {"table", print_table_row, {8, 11, 26, 128, 131, 138, 166, 168, 190, 249, 251}},
    {"short table", print_short_table_row, {256, 259}},
    {"subvalue", print_subvalue_row, {103, 110}},
    {"upper entry", print_upper_entry_row, {84, 94, 97}},
    {"item group", print_item_group_row, {270}},
    {"numbered list", print_numbered_list_row, {350, 352, 354, 358, 360, 362, 364, 366, 369}},
    {"block", print_block_row, {372, 373}},
};

// Every printer appends columns in its own sections only; over an empty
// database every one of them shows at least its row number or call number
// column, except section 373, whose four items are all absent.
TEST(TableRows, EachPrinterServesItsSectionsOnly) {
    TestDb db(DbBuilder{});
    db.select();
    size_t total = 0;
    for (const Printer& p : kPrinters) {
        // Counted before the skip below, so section 270 is part of the 30: 11 + 2 + 2 + 3 + 1 + 9
        // + 2.
        total += p.sections.size();
        if (p.print == print_item_group_row) continue;  // one fixed layout, whatever the section
        // The set drops repeated section numbers of full_list, so a section is printed once per
        // printer.
        for (uint16_t s : std::set<uint16_t>(full_list.begin(), full_list.end())) {
            std::string line = row_line(s, 0, p.print);
            bool expect = p.sections.count(s) != 0 && s != 373;
            EXPECT_EQ(!line.empty(), expect) << p.name << " in section " << s << ": '" << line << "'";
        }
    }
    EXPECT_EQ(total, 30u);
}

TEST(TableRows, Section128WithAllItemsAbsent) {
    TestDb db(DbBuilder{});
    db.select();
    // Rows are passed from 0 and printed from 1, so row 0 shows "01" and row 15 shows "16". The
    // absent last column is 19 dashes and a blank, 20 characters like the blank column before it.
    EXPECT_EQ(row_line(128, 0, print_table_row), "01" + blanks(3) + blanks(20) + dashes(19) + " ");
    EXPECT_EQ(row_line(128, 15, print_table_row), "16" + blanks(3) + blanks(20) + dashes(19) + " ");
}

TEST(TableRows, Section128WithItems) {
    DbBuilder b;
    b.words(103, 2, N, name("AB"));
    b.words(45, 2, N, {1});
    b.words(169, 2, 0, {4});
    TestDb db(b);
    db.select();
    // Item 169 takes 2 characters and is filled to 20. The name is filled to 20 by itself, and the
    // text of item 45 stands directly before it without a separator.
    const std::string expected =
        "03" + blanks(3) + item_text(169, 2, 0) + blanks(18) + item_text(45, 2) + "AB" + blanks(18);
    EXPECT_EQ(row_line(128, 2, print_table_row), expected);
    // The row above is compared with what item_text returns, so this line fixes the text itself:
    // the stored 4 is shown as " 5", one higher.
    EXPECT_EQ(item_text(169, 2, 0), " 5");
}

// Kind 7: ten sub-values of item 96, each dash-filled to 5 and a blank.
TEST(TableRows, Section249TenDashFilledFields) {
    DbBuilder b;
    // Index 4 is printed as row "05". Only sub-values 2 and 9 are stored, so the other eight
    // fields must show dashes and keep their places.
    b.words(96, 4, 2, dial("123"));
    b.words(96, 4, 9, dial("12345678"));
    TestDb db(b);
    db.select();
    std::string absent;
    for (int i = 0; i < 10; ++i) absent += "----- ";
    EXPECT_EQ(row_line(249, 0, print_table_row), "01   " + absent);

    std::string expected = "05   ";
    for (int s = 0; s < 10; ++s) {
        if (s == 2)
            expected += "123-- ";
        else if (s == 9)
            expected += "12345678 ";  // longer than the field: no dashes
        else
            expected += "----- ";
    }
    EXPECT_EQ(row_line(249, 4, print_table_row), expected);
}

// Kinds 12 to 14: a name dash-filled to 7 (or 6), the whole padded to 19.
TEST(TableRows, Section166DashFilledThenPadded) {
    struct Case {
        // Names for items 309, 310 and 311; an empty string means that the item is not stored.
        std::string n309, n310, n311;
        std::string expected;
    };
    // Each column is 19 wide. In the second case "ABC" becomes 7 characters plus 12 blanks,
    // "ABCDEFGH" already exceeds its 6 and gets no dashes but 11 blanks, and "X" becomes 6
    // characters plus 13 blanks.
    const Case cases[] = {
        {"", "", "", dashes(7) + blanks(12) + dashes(6) + blanks(13) + dashes(6) + blanks(13)},
        {"ABC", "ABCDEFGH", "X", "ABC----" + blanks(12) + "ABCDEFGH" + blanks(11) + "X-----" + blanks(13)},
        // A name longer than its column appends no blanks.
        {std::string(21, 'Q'), "", "", std::string(21, 'Q') + dashes(6) + blanks(13) + dashes(6) + blanks(13)},
    };
    for (const Case& c : cases) {
        DbBuilder b;
        // An empty name leaves the item out of the database, so the row is tested with an absent
        // item and not with a stored empty text.
        if (!c.n309.empty()) b.words(309, 0, N, name(c.n309));
        if (!c.n310.empty()) b.words(310, 0, N, name(c.n310));
        if (!c.n311.empty()) b.words(311, 0, N, name(c.n311));
        TestDb db(b);
        db.select();
        EXPECT_EQ(row_line(166, 0, print_table_row), "01   " + c.expected) << c.n309;
    }
}

TEST(TableRows, SingleItemSections) {
    // All four items are stored at index 3, so one database serves sections 8, 11, 251 and 138,
    // and a row that took the wrong item would show a different value.
    DbBuilder b;
    b.words(72, 3, N, {305});
    b.words(250, 3, N, {42});
    b.words(129, 3, N, dial("4711"));
    b.words(98, 3, N, {0});
    TestDb db(b);
    db.select();
    EXPECT_EQ(row_line(8, 3, print_table_row), "04   305");
    EXPECT_EQ(row_line(11, 3, print_table_row), "04   42");
    EXPECT_EQ(row_line(251, 3, print_table_row), "04   4711");
    // The wording is taken from item_text; the next check is about the place only: 7 blanks, then
    // the text padded to 13.
    const std::string t98 = item_text(98, 3);
    EXPECT_EQ(row_line(138, 3, print_table_row), "04   " + blanks(7) + padded(t98, 13));
    // Item 72 belongs to section 8 only.
    EXPECT_EQ(row_line(26, 3, print_table_row), "04   " + item_text(375, 3));
}

TEST(TableRows, ShortTableRows) {
    DbBuilder b;
    // Items 30 and 18 fill the two columns. The value 7 of item 18 is an entry number: the row
    // shows "123", which item 56 holds for entry 7. The value 0xFFFF shows six dashes.
    b.words(30, 3, N, {0xFFFF});
    b.words(18, 3, N, {7});
    b.words(56, 7, N, dial("123"));
    TestDb db(b);
    db.select();
    EXPECT_EQ(row_line(256, 3, print_short_table_row),
              "04" + blanks(5) + "------" + blanks(14) + "123   " + blanks(14));
    // With nothing stored for row 0, both 20-wide columns are blank. Absent items give no dashes
    // here, unlike the stored 0xFFFF in row 3.
    EXPECT_EQ(row_line(256, 0, print_short_table_row), "01" + blanks(5) + blanks(40));
}

// Sections 103 and 110 have 500 rows: rows from 100 on keep all digits.
TEST(TableRows, SubvalueRowNumbersAndSubValues) {
    DbBuilder b;
    // The value 5 refers to entry 5 of item 56, so the last row shows "123" in its second field,
    // sub-value 1.
    b.words(120, 499, 1, {5});
    b.words(56, 5, N, dial("123"));
    TestDb db(b);
    db.select();
    const std::string absent4 = "------ ------ ------ ------ ";
    struct Case {
        uint16_t row;
        std::string number;
    };
    // The rows sit on both sides of the changes in width: 98 gives "99", 99 gives "100". Eight
    // blanks follow the number whatever its length, so from row 99 on the fields start one column
    // further right.
    for (const Case& c :
         {Case{0, "01"}, Case{8, "09"}, Case{98, "99"}, Case{99, "100"}, Case{255, "256"}, Case{498, "499"}}) {
        EXPECT_EQ(row_line(103, c.row, print_subvalue_row), c.number + blanks(8) + absent4) << c.row;
    }
    EXPECT_EQ(row_line(103, 499, print_subvalue_row), "500" + blanks(8) + "------ " + "123    " + "------ ------ ");
}

TEST(TableRows, Section110SubValues4To6) {
    DbBuilder b;
    b.words(120, 1, 4, {3});
    b.words(120, 1, 5, {1429});
    b.words(120, 1, 6, {1});
    TestDb db(b);
    db.select();
    // Sub-values 4 and 5 are checked against fixed texts, because the row check would otherwise
    // accept whatever item_text returns: 3 becomes " 3" and 1429 becomes "*2".
    const std::string v4 = item_text(120, 1, 4), v5 = item_text(120, 1, 5), v6 = item_text(120, 1, 6);
    EXPECT_EQ(v4, " 3");
    EXPECT_EQ(v5, "*2");
    // Sub-value 4 is filled to 12 and sub-value 5 to 20. Sub-value 6 comes last without filling,
    // so the empty row 0 ends after the 20 blanks.
    EXPECT_EQ(row_line(110, 1, print_subvalue_row),
              "02" + blanks(8) + blanks(8) + " 3" + blanks(10) + "*2" + blanks(18) + v6);
    EXPECT_EQ(row_line(110, 0, print_subvalue_row), "01" + blanks(8) + blanks(8) + blanks(12) + blanks(20));
}

// Section 94: each entry from 620 on takes two lines, the second one under
// the call number with sub-values 10 to 19.
TEST(TableRows, Section94EvenAndOddRows) {
    DbBuilder b;
    b.words(56, 620, N, dial("4711"));
    b.words(56, 621, N, dial("99"));
    b.words(56, 5, N, dial("123"));
    // The stored 5 is the entry whose number is shown, so these fields read "123", from item 56 of
    // entry 5.
    b.words(121, 620, 0, {5});
    b.words(121, 620, 10, {5});
    b.words(121, 620, 19, {5});
    b.words(121, 621, 10, {5});
    TestDb db(b);
    db.select();
    // Builds the ten expected fields of one line, starting at sub-value from. Each is 6 characters
    // and a blank: the number for the listed sub-values, dashes for the rest.
    auto fields = [](std::initializer_list<int> present, int from) {
        std::string s;
        for (int i = from; i < from + 10; ++i)
            s += (std::find(present.begin(), present.end(), i) != present.end() ? "123   " : "------") +
                 std::string(" ");
        return s;
    };
    EXPECT_EQ(row_line(94, 0, print_upper_entry_row), "4711   " + fields({0}, 0));
    EXPECT_EQ(row_line(94, 1, print_upper_entry_row), blanks(7) + fields({10, 19}, 10));
    EXPECT_EQ(row_line(94, 2, print_upper_entry_row), "99     " + fields({}, 0));
    EXPECT_EQ(row_line(94, 3, print_upper_entry_row), blanks(7) + fields({10}, 10));
    // Two rows share an entry: row 1599 is the second line of entry 620 + 1599 / 2 = 1419, for
    // which nothing is stored.
    EXPECT_EQ(row_line(94, 1599, print_upper_entry_row), blanks(7) + fields({}, 10));
}

TEST(TableRows, Sections84And97FromEntry620) {
    DbBuilder b;
    b.words(56, 620, N, dial("123"));
    // Entry 0 has a number too, which must not appear: row 0 of these sections stands for entry
    // 620.
    b.words(56, 0, N, dial("999"));
    b.words(1123, 620, N, dial("5551234"));
    b.words(55, 621, N, name("Smith"));
    // The row has to show the text under sub-value 255, although entry 621 has a second record of
    // item 121.
    b.words(121, 621, 255, {1});
    b.words(121, 621, N, {0});
    TestDb db(b);
    db.select();
    // The number of item 1123 is dash-filled to 12: 7 digits and 5 dashes.
    EXPECT_EQ(row_line(84, 0, print_upper_entry_row), "123    5551234-----");
    EXPECT_EQ(row_line(84, 1, print_upper_entry_row), blanks(7) + dashes(12));
    const std::string t = item_text(121, 621, 255);
    EXPECT_EQ(row_line(97, 1, print_upper_entry_row), blanks(7) + padded(t, 20) + "Smith" + blanks(12));
    EXPECT_EQ(row_line(97, 0, print_upper_entry_row), "123    " + blanks(20) + blanks(17));
}

TEST(TableRows, ItemGroupRow) {
    DbBuilder b;
    b.words(145, 3, N, name("XY"));
    b.words(144, 3, N, {12});
    TestDb db(b);
    db.select();
    // Item 144 comes first, filled to 20, then 7 blanks and item 145. An absent item 145 adds
    // nothing, so row 0 ends after those blanks.
    EXPECT_EQ(row_line(270, 3, print_item_group_row), "04  12" + blanks(18) + blanks(7) + "XY");
    EXPECT_EQ(row_line(270, 0, print_item_group_row), "01  " + blanks(20) + blanks(7));
}

TEST(TableRows, NumberedListRows) {
    DbBuilder b;
    b.words(349, 253, N, name("Name"));
    b.words(344, 0, 0, {4});
    b.words(344, 0, 15, {0xFFFF});
    b.words(348, 9, 1, {7});
    b.words(355, 513, N, name("Long"));
    b.words(342, 513, N, {2});
    TestDb db(b);
    db.select();
    // The row number has no leading zero and is filled to 6; the name is filled to 17.
    EXPECT_EQ(row_line(350, 253, print_numbered_list_row),
              "254   " + std::string("Name") + blanks(13) + blanks(41) + item_text(351, 253));
    EXPECT_EQ(row_line(350, 0, print_numbered_list_row), "1     " + blanks(17) + blanks(41));
    // Sections 358 and 366 show 16 fields of 4 characters. Section 358 shows the stored 4 as "05"
    // and 0xFFFF as "-", while section 366 shows the stored 7 unchanged.
    EXPECT_EQ(row_line(358, 0, print_numbered_list_row), "1" + blanks(7) + "05  " + blanks(4 * 14) + "-   ");
    EXPECT_EQ(row_line(366, 9, print_numbered_list_row), "10" + blanks(6) + blanks(4) + "7   " + blanks(4 * 14));
    EXPECT_EQ(row_line(360, 0, print_numbered_list_row), "1" + blanks(7) + blanks(64));
    // Sections 352 and 354 set the row number right-aligned in two columns, so row 6 gives " 7".
    EXPECT_EQ(row_line(352, 6, print_numbered_list_row), " 7" + blanks(8) + blanks(48));
    EXPECT_EQ(row_line(354, 0, print_numbered_list_row), " 1" + blanks(8) + blanks(48));
    // The name is filled to 30, and the stored 2 of item 342 is shown as " 3".
    EXPECT_EQ(row_line(369, 513, print_numbered_list_row), "514   Long" + blanks(26) + " 3");
}

TEST(TableRows, BlockRows) {
    DbBuilder b;
    b.words(389, 249, N, dial("12"));
    b.words(442, N, N, {1});
    TestDb db(b);
    db.select();
    EXPECT_EQ(
        row_line(372, 249, print_block_row),
        "250" + blanks(8) + item_text(539, 249) + blanks(20 - item_count(539, 249)) + "12" + blanks(18) + blanks(20));
    // The three columns are 20 wide each, which gives the 60 blanks of an empty row.
    EXPECT_EQ(row_line(372, 0, print_block_row), "01" + blanks(8) + blanks(60));
    // Section 373: four items of the database as a whole, side by side.
    EXPECT_EQ(row_line(373, 0, print_block_row), item_text(442) + item_text(445) + item_text(443) + item_text(444));
}

// A value wider than the line's room is cut at the line's capacity.
TEST(TableRows, LongValuesStayInTheLine) {
    DbBuilder b;
    // Each eight-digit number overflows its field and takes 9 characters with its blank, so one
    // row needs 5 + 10 * 9 = 95.
    for (uint16_t s = 0; s < 10; ++s) b.words(96, 0, s, dial("12345678"));
    TestDb db(b);
    db.select();
    place(249, 0);
    // The line is not cleared between the runs, so together they ask for 285 characters.
    for (int i = 0; i < 3; ++i) run_row_printer(print_table_row);
    EXPECT_LE(line_length(), kLineContentMax);
    clear_line();
}

}  // namespace
