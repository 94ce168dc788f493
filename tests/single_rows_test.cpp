// Single-line rows of a fixed shape.
#include <gtest/gtest.h>

#include "items/row_printers.h"
#include "support/row_fixture.h"

using cdbio::DbBuilder;
using testsupport::TestDb;
using namespace rowtest;

namespace {

TEST(SingleRows, CountedItemRows) {
    DbBuilder b;
    // Section 230 goes through two items: row 4 finds 9 in item 262, then prints item 56 at index
    // 9, "12", padded to 6 columns. Row 0 has no item 262 and ends after its number.
    b.words(262, 4, N, {9});
    b.words(56, 9, N, dial("12"));
    b.words(392, 5, N, dial("777"));
    b.words(395, 3, N, {1234});
    // A stored 0xFFFF prints four dashes, while an absent item, as in row 0 of section 176, prints
    // nothing.
    b.words(396, 15, N, {0xFFFF});
    TestDb db(b);
    db.select();
    struct Case {
        uint16_t section, row;
        std::string expected;
    };
    const Case cases[] = {
        {230, 4, "5" + blanks(3) + "12    "},  {230, 0, "1" + blanks(3)},
        {143, 5, "6" + blanks(11) + "777"},    {173, 3, "4" + blanks(19) + "1234"},
        {176, 15, "16" + blanks(18) + "----"}, {176, 0, "01" + blanks(18)},
    };
    for (const Case& c : cases) EXPECT_EQ(row_line(c.section, c.row, print_counted_item_row), c.expected) << c.section;
    EXPECT_EQ(row_line(140, 0, print_counted_item_row), "");
}

TEST(SingleRows, CountedValuesRows) {
    DbBuilder b;
    // The value 3 is an index into item 56, whose text "4711" fills the first 7-column field of
    // row 15. Sub-indexes 1 and 2 are absent and leave blanks; 0xFFFF under 3 gives dashes.
    b.words(19, 15, 0, {3});
    b.words(19, 15, 3, {0xFFFF});
    b.words(56, 3, N, dial("4711"));
    b.words(454, 5, 2, {1});
    TestDb db(b);
    db.select();
    EXPECT_EQ(row_line(140, 15, print_counted_values_row),
              "16" + blanks(5) + "4711   " + blanks(7) + blanks(7) + "------ ");
    // Sub-index 2 fills the third 9-column field: two blank fields (18) stand before it and three
    // (27) after it.
    EXPECT_EQ(row_line(155, 5, print_counted_values_row),
              "6" + blanks(17) + blanks(18) + padded(item_text(454, 5, 2), 9) + blanks(27));
}

TEST(SingleRows, DashedPairRow) {
    struct Case {
        std::string n110, n108, expected;
    };
    // An absent name gives 24 dashes, but a present first name is padded to 25 columns, so "CD"
    // starts one column later after "AB". A name of 30 characters is neither cut nor followed by a
    // blank.
    const Case cases[] = {
        {"", "", "01  " + dashes(48)},
        {"AB", "", "01  AB" + blanks(23) + dashes(24)},
        {"", "CD", "01  " + dashes(24) + "CD"},
        {"AB", "CD", "01  AB" + blanks(23) + "CD"},
        {std::string(30, 'X'), "CD", "01  " + std::string(30, 'X') + "CD"},
    };
    for (const Case& c : cases) {
        DbBuilder b;
        // An empty string in the table stands for an absent record, not for a stored empty name.
        if (!c.n110.empty()) b.words(110, 0, N, name(c.n110));
        if (!c.n108.empty()) b.words(108, 0, N, name(c.n108));
        TestDb db(b);
        db.select();
        EXPECT_EQ(row_line(158, 0, print_dashed_pair_row), c.expected) << c.n110 << "/" << c.n108;
    }
}

TEST(SingleRows, LabelledItemRows) {
    DbBuilder b;
    b.words(217, N, N, {1});
    b.words(226, N, N, {0});
    TestDb db(b);
    db.select();
    struct Case {
        uint16_t section, text, item;
    };
    // The expected line comes from the same text and item helpers, so this checks which text goes
    // with which item, not the wording.
    const Case cases[] = {{222, 760, 217}, {223, 857, 236}, {226, 801, 226}, {227, 801, 227}, {228, 873, 245}};
    for (const Case& c : cases)
        EXPECT_EQ(row_line(c.section, 0, print_labelled_item_row), text_of(c.text) + " " + item_text(c.item))
            << c.section;
}

TEST(SingleRows, TextItemRowsReadByRow) {
    DbBuilder b;
    b.words(515, 0, N, {0x01, 0x23});
    b.words(515, 1, N, {0x04, 0x56});
    b.words(515, 2, N, {0x07, 0x89});
    TestDb db(b);
    db.select();
    // The rows do not follow the index: row 0 shows index 1, row 1 shows index 0, and row 2 shows
    // index 2.
    EXPECT_EQ(row_line(326, 0, print_text_item_row), text_w(1425, 20) + item_text(515, 1));
    EXPECT_EQ(row_line(326, 1, print_text_item_row), text_w(1437, 20) + item_text(515, 0));
    EXPECT_EQ(row_line(326, 2, print_text_item_row), text_w(1426, 20) + item_text(515, 2));
    // Ties the helper's result to a fixed value: 0x04, 0x56 give the digits 0, 4, 5, and the final
    // 6 is not shown.
    EXPECT_EQ(item_text(515, 1), "045");
    EXPECT_EQ(row_line(326, 3, print_text_item_row), "");
}

TEST(SingleRows, TextNumberRowsShowTheSameValue) {
    DbBuilder b;
    b.words(512, N, N, {2, 1, 3});
    TestDb db(b);
    db.select();
    auto rows = walk(332, print_text_number_row);
    ASSERT_EQ(rows.size(), 3u);
    for (uint16_t r = 0; r < 3; ++r) {
        place(332, r);
        // Read after place(), so that the cursor stands on the row that the value is compared
        // with.
        const std::string value = item_text(512);
        EXPECT_EQ(rows[r].line, text_w(1439, 13) + " " + std::to_string(r + 1) + blanks(5) + value);
    }
}

TEST(SingleRows, ColonRow) {
    DbBuilder b;
    b.words(514, 99, N, dial("0815"));
    TestDb db(b);
    db.select();
    const std::string head = text_of(1232) + " ";
    // The number is right-aligned in three columns; rows 8, 9 and 99 cover the changes of width.
    // Without a record the line ends after the colon and its blank.
    EXPECT_EQ(row_line(336, 0, print_colon_row), head + "  1: ");
    EXPECT_EQ(row_line(336, 8, print_colon_row), head + "  9: ");
    EXPECT_EQ(row_line(336, 9, print_colon_row), head + " 10: ");
    EXPECT_EQ(row_line(336, 99, print_colon_row), head + "100: 0815");
}

TEST(SingleRows, MaskedRow) {
    DbBuilder b;
    b.words(409, 5, N, dial("1234"));
    b.words(536, 5, N, {1});
    TestDb db(b);
    db.select();
    // The first field has 40 columns (4 + 36). The six stars appear in row 0 as well, which has no
    // records, so they do not show that a value is stored.
    EXPECT_EQ(row_line(302, 5, print_masked_row), " 6  1234" + blanks(36) + "******  " + item_text(536, 5));
    EXPECT_EQ(row_line(302, 0, print_masked_row), " 1  " + blanks(40) + "******  ");
}

}  // namespace
