// Scanning rows: the search of section 19, the present entries of section
// 22, the paired entries and the device count of section 77.
#include <gtest/gtest.h>

#include "items/row_printers.h"
#include "support/row_fixture.h"

using cdbio::DbBuilder;
using testsupport::TestDb;
using namespace rowtest;

namespace {

// The third key part for both helpers below, so the name and the number of an entry differ in the
// item alone.
constexpr uint16_t kKeyMark = 0xFFFD;

// Item 238 of an entry: its number, then the name bytes from offset 6 on.
void name_record(DbBuilder& b, uint16_t entry, uint16_t number, const std::string& chars, uint8_t count) {
    // The number is stored low byte first, so 900 (0x0384) becomes 84 03; four zero bytes then
    // fill up to offset 6.
    std::vector<uint8_t> data = {static_cast<uint8_t>(number & 0xFF), static_cast<uint8_t>(number >> 8), 0, 0, 0, 0};
    for (char c : chars) data.push_back(static_cast<uint8_t>(c));
    // 0xFF ends the name. The count is passed on its own and may disagree with the length, which
    // SearchNameCounts relies on.
    data.push_back(0xFF);
    b.bytes(238, entry, kKeyMark, data, count);
}

// Item 83 of an entry: a byte-packed dial string from offset 6 on.
void number_record(DbBuilder& b, uint16_t entry, std::vector<uint8_t> packed) {
    std::vector<uint8_t> data = {0, 0, 0, 0, 0, 0};
    data.insert(data.end(), packed.begin(), packed.end());
    // The count is in packed bytes, not digits: {0x12, 0x3F} has count 2 and reads as 123, high
    // digit first, with F as the end.
    b.bytes(83, entry, kKeyMark, data, static_cast<uint8_t>(packed.size()));
}

TEST(ScanRows, SearchWithoutEntriesEndsAfterOneEmptyRow) {
    TestDb db(DbBuilder{});
    db.select();
    auto rows = walk(19, print_search_row);
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].line, "");
    // One call that finds nothing runs the search to its end and leaves the row at 999, the last
    // of the section's 1000, so the walk stops there.
    EXPECT_EQ(rows[0].row, 999);
    EXPECT_EQ(engine().search_index, 1000);
}

TEST(ScanRows, SearchPrintsEveryExistingEntryOnce) {
    DbBuilder b;
    name_record(b, 5, 5, "AB", 17);
    number_record(b, 5, {0x12, 0x3F});
    name_record(b, 900, 900, "Reception", 17);
    number_record(b, 900, {0x90, 0x0F});
    TestDb db(b);
    db.select();
    auto rows = walk(19, print_search_row);
    ASSERT_EQ(rows.size(), 3u);
    // After the three-digit number and a blank come a name field of 17 columns (2 + 15, 9 + 8) and
    // a number field of 39 (3 + 36).
    EXPECT_EQ(rows[0].line, "005 AB" + blanks(15) + "123" + blanks(36));
    EXPECT_EQ(rows[1].line, "900 Reception" + blanks(8) + "900" + blanks(36));
    EXPECT_EQ(rows[2].line, "");
    EXPECT_EQ(rows[2].row, 999);
}

// An entry is skipped when item 83 is absent or empty, or item 238 gives a
// count of 0; a skipped entry leaves nothing in the line.
TEST(ScanRows, SearchSkipsEntriesWithoutNumberOrName) {
    DbBuilder b;
    name_record(b, 1, 1, "NoNumber", 17);  // no item 83
    name_record(b, 2, 2, "Empty", 17);
    number_record(b, 2, {0xFF});
    number_record(b, 3, {0x12});   // no item 238
    name_record(b, 4, 4, "", 17);  // a name of no characters
    number_record(b, 4, {0x44});
    name_record(b, 7, 7, "G", 17);
    number_record(b, 7, {0x7F});
    TestDb db(b);
    db.select();
    place(19);
    run_row_printer(print_search_row);
    EXPECT_EQ(testsupport::line_text(), "007 G" + blanks(16) + "7" + blanks(38));
    // The search resumes one past the printed entry, 7 + 1; the row stays 0, since printing an
    // entry does not move the cursor.
    EXPECT_EQ(engine().search_index, 8);
    EXPECT_EQ(cursor().row, 0);
    clear_line();
}

TEST(ScanRows, SearchNameCounts) {
    struct Case {
        std::string chars;
        uint8_t count;
        std::string head;
    };
    // The empty name prints here with a stored count of 1, while entry 4 of the test before, with
    // count 17, is skipped.
    const Case cases[] = {
        // read count 1 and no name: 17 blanks stand for it
        {"", 1, "012 " + blanks(17)},
        {"ABCDEFGHIJKLMNOP", 17, "012 ABCDEFGHIJKLMNOP "},
        // a name longer than its 17 columns: no blanks (the 24-byte key
        // buffer holds 18 characters of it)
        {"ABCDEFGHIJKLMNOPQRST", 30, "012 ABCDEFGHIJKLMNOPQR"},
    };
    for (const Case& c : cases) {
        DbBuilder b;
        name_record(b, 12, 12, c.chars, c.count);
        number_record(b, 12, {0x12, 0x3F});
        TestDb db(b);
        db.select();
        place(19);
        run_row_printer(print_search_row);
        // The long name keeps 18 characters (24 - 6) and so pushes the number one column to the
        // right; the number field still has 39 columns.
        EXPECT_EQ(testsupport::line_text(), c.head + "123" + blanks(36)) << c.chars;
        clear_line();
    }
}

TEST(ScanRows, PresentEntryWalk) {
    DbBuilder b;
    b.words(373, 0, N, dial("110"));
    b.words(373, 500, N, {0x00FF});  // empty
    // Added after 500 but printed in index order, and cut to 22 of its 30 digits.
    b.words(373, 42, N, dial(std::string(30, '9')));
    b.words(373, 998, N, dial("12"));
    TestDb db(b);
    db.select();
    auto rows = walk(22, print_present_entry_row);
    EXPECT_EQ(printed_lines(rows),
              (std::vector<std::string>{"  0" + blanks(18) + "110", " 42" + blanks(18) + std::string(22, '9'),
                                        "998" + blanks(18) + "12"}));
    EXPECT_EQ(rows.back().line, "");
    // Unlike section 19, a search that finds nothing more leaves the row one past the last one, at
    // 1000.
    EXPECT_EQ(rows.back().row, 1000);

    // An entry on the last row ends the section on it.
    b.words(373, 999, N, dial("5"));
    TestDb db2(b);
    db2.select();
    auto rows2 = walk(22, print_present_entry_row);
    EXPECT_EQ(rows2.back().line, "999" + blanks(18) + "5");
    EXPECT_EQ(rows2.back().row, 999);
}

TEST(ScanRows, PairedEntryRows) {
    DbBuilder b;
    b.words(5, 1, N, dial("123"));
    // One character more than the 25-column field: it is neither cut nor followed by dashes, and
    // the five blanks still come after it.
    b.words(5, 99, N, dial(std::string(26, '1')));
    b.words(6, 48, N, dial("6"));
    // Items 246 and 247 are read under a fixed first index, 2 and 4, with the entry as the second
    // index.
    b.words(246, 2, 9, dial("29"));
    b.words(247, 4, 0, dial("40"));
    TestDb db(b);
    db.select();
    struct Case {
        uint16_t section, row;
        std::string expected;
    };
    const std::string absent = dashes(25) + blanks(5);
    // Row r shows indexes 2r and 2r + 1, labelled one higher: row 24 of section 66 reads item 6 at
    // 48 and 49 and prints 49 and 50.
    const Case cases[] = {
        {54, 0, "1  " + blanks(3) + absent + "2  " + blanks(3) + "123" + dashes(22) + blanks(5)},
        {54, 49, "99 " + blanks(3) + absent + "100" + blanks(3) + std::string(26, '1') + blanks(5)},
        {66, 24, "49 " + blanks(3) + "6" + dashes(24) + blanks(5) + "50 " + blanks(3) + absent},
        {60, 4, "9  " + blanks(3) + absent + "10 " + blanks(3) + "29" + dashes(23) + blanks(5)},
        {76, 0, "1  " + blanks(3) + "40" + dashes(23) + blanks(5) + "2  " + blanks(3) + absent},
        {68, 0, "1  " + blanks(3) + absent + "2  " + blanks(3) + absent},
    };
    for (const Case& c : cases)
        EXPECT_EQ(row_line(c.section, c.row, print_paired_entry_row), c.expected) << c.section << " row " << c.row;
    EXPECT_EQ(row_line(55, 0, print_paired_entry_row), "");
}

TEST(ScanRows, CountActiveDevices) {
    struct Case {
        const char* name;
        void (*build)(DbBuilder&);
        uint16_t count;
    };
    // A device counts once if it has a type, a non-zero word in item 156 or 157, and no mention in
    // item 132. The lambdas capture nothing, so they convert to the plain function pointer in
    // Case.
    const Case cases[] = {
        {"nothing set", [](DbBuilder& b) { b.device(3, 1); }, 0},
        {"devices without records",
         [](DbBuilder& b) {
             for (uint16_t e = 0; e < 499; ++e) b.device(e, 1);
         },
         0},
        {"once per device",
         [](DbBuilder& b) {
             b.device(3, 1);
             for (uint16_t s = 0; s < 16; ++s) b.words(156, 3, s, {1}).words(157, 3, s, {1});
         },
         1},
        {"157 only, last sub-index",
         [](DbBuilder& b) {
             // Type 0 is a valid type; a device is ruled out by having no device row, as in "no
             // device type" below.
             b.device(4, 0);
             b.words(157, 4, 15, {2});
         },
         1},
        {"zero fields are not set",
         [](DbBuilder& b) {
             b.device(4, 2);
             b.words(156, 4, 0, {0}).words(157, 4, 0, {0});
         },
         0},
        {"no device type", [](DbBuilder& b) { b.words(156, 8, 0, {1}); }, 0},
        {"excluded devices",
         [](DbBuilder& b) {
             for (uint16_t e : std::initializer_list<uint16_t>{10, 11, 12, 13, 14})
                 b.device(e, 1).words(156, e, 0, {1});
             // Index 2 is absent and index 1 holds 0xFFFF, yet 13 at index 3 is still excluded: 5
             // devices less 10 and 13 give 3.
             b.words(132, 0, N, {10}).words(132, 1, N, {0xFFFF}).words(132, 3, N, {13});
         },
         3},
        {"first and last device",
         [](DbBuilder& b) {
             for (uint16_t e : std::initializer_list<uint16_t>{0, 498, 499}) b.device(e, 1).words(156, e, 7, {1});
         },
         2},
    };
    for (const Case& c : cases) {
        DbBuilder b;
        c.build(b);
        TestDb db(b);
        db.select();
        EXPECT_EQ(count_active_devices(), c.count) << c.name;
    }

    DbBuilder all;
    // Numbers from 499 on are not counted, so 600 devices give the highest result, 499 (0 to 498).
    for (uint16_t e = 0; e < 600; ++e) all.device(e, 1).words(157, e, 0, {1});
    TestDb db(all);
    db.select();
    EXPECT_EQ(count_active_devices(), 499);
}

}  // namespace
