/*
 * Checks how many dispatch entries each section has and how the rows they build begin and end. The
 * first test counts table entries per section id. The others select a small test database, put the
 * cursor on a section and row, let build_row or start_report fill the line buffer, and compare its
 * text with literal lines. Selected database, cursor and line buffer are shared state, so a
 * database is selected before any row is built. The last test searches a complete printed report
 * instead of single rows.
 */
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "engine/dispatch.h"
#include "engine/dispatch_table.h"
#include "engine/sections.h"
#include "support/full_list.h"
#include "core/line.h"
#include "print/print.h"
#include "support/testdb.h"

using testsupport::line_text;
using testsupport::listed_ids;
using testsupport::place_cursor;

namespace {

// Builds one row outside a report run: the cursor is placed by hand, so a case can ask for any row
// and row count without walking the rows before it. The line is filled with stale text first, so a
// build_row that only appended would show "junk" at the front of the result.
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
    // The table-wide count equals the number of listed ids. With one action for each listed id,
    // this leaves no room for an action under an unlisted id, even one beyond the range of the
    // loop below.
    EXPECT_EQ(dispatch_action_ids(), 354u);
    // Ids 0 to 399 include unlisted ones. A listed section may have no closing entry or one; an
    // unlisted section must have neither an action nor a closing entry.
    for (uint16_t s = 0; s < 400; ++s) {
        EXPECT_LE(dispatch_closing_entries(s), 1u) << "section " << s;
        if (ids.count(s)) continue;
        EXPECT_EQ(dispatch_action_entries(s), 0u) << "section " << s;
        EXPECT_EQ(dispatch_closing_entries(s), 0u) << "section " << s;
    }
}

// No language record: the texts are the default language's, in ISO-8859-1
// (its letters as octal escapes).
class RowOutput : public ::testing::Test {
protected:
    RowOutput() : db_(builder()) { db_.select(); }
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
    std::string expected;
};

TEST_F(RowOutput, EndsEachRowByItsSection) {
    // The rows field matters as much as row: section 93 is built as row 0 of 2 and as row 1 of 2,
    // and only the second, where row + 1 equals rows, gets the extra line ending.
    const RowCase cases[] = {
        // The heading alone, or the heading and an empty line.
        {6, 0, 1, "Nr.  Rufnummernbereich                       \r\n"},
        {7, 0, 1, "     [114]\r\n\r\n"},
        {14, 0, 1, "Nummer Rufweiterleitung                        \r\n"},
        {15, 0, 1, "       [118]                                   \r\n\r\n"},
        {49, 0, 2, "Nummer Gruppenzuordnung\r\n       Sammelgruppen        [151]\r\n\r\n"},
        {177, 0, 1, "Teilnehmerports [2041]                  \r\nPos.  Portart            \r\n\r\n"},
        {181, 0, 1, "ISDN-Ports [2043]                       \r\nPos.  Nummer \r\n\r\n"},
        // A closing empty line only after the last row.
        {93, 0, 2, "Eintr. 01     02     03     04     05     06     07     08     09     10     \r\n"},
        {93, 1, 2, "       11     12     13     14     15     16     17     18     19     20     \r\n\r\n"},
        // Single values, with or without the closing empty line.
        {5, 0, 1, "Automat. R\374ckruf [1135]                 nein\r\n\r\n"},
        {324, 0, 1, "Ruffrequenz                             25 Hz\r\n\r\n"},
        {202, 3, 1, "Amtssignalisierung [22131]              Erdtaste\r\n"},
        {280, 0, 1, "Haltezeit [2911]                        07\r\n"},
        {337, 0, 1, "[331]                                   \r\n"},
        // No active device.
        {77, 0, 1, "Aktive Ger\344te [155]                     0\r\n"},
        // Item 577 (2) set, (3) absent.
        {119, 0, 1, "Port  Mitschnitt          \r\n\r\n"},
        {197, 0, 1, "\r\n"},
        {199, 0, 1, "\r\n"},
        // Neither heading nor action.
        {262, 0, 500, "\r\n"},
        {305, 0, 1, "\r\n"},
    };
    for (const auto& c : cases) {
        const std::string got = row_of(c.section, c.row, c.rows);
        EXPECT_EQ(got, c.expected) << "section " << c.section << " row " << c.row;
    }
}

// Without item 577 (2) section 121 prints bare line endings and no closing line.
TEST(RowItem577, Section121WithoutItemIsEmptyLines) {
    // An absent record and a record holding 0 must give the same output, so both states run
    // through the same checks.
    for (const bool zero_record : {false, true}) {
        cdbio::DbBuilder b;
        if (zero_record) b.words(577, 2, kNoIndex, {0});
        // Index 3 is set here while index 2 is absent or 0, the reverse of the fixture above, so
        // index 3 alone must not bring the text back.
        b.words(577, 3, kNoIndex, {1});
        testsupport::TestDb db(b);
        db.select();
        prepare_run(0);
        EXPECT_EQ(row_of(121, 0, 120), kEol);
        // Row 119 of 120 is the last row; a closing line would show up here as a second line
        // ending.
        EXPECT_EQ(row_of(121, 119, 120), kEol);
        EXPECT_EQ(row_of(119, 0, 1), kEol);
    }
}

TEST(RowSection0, StartReportBuildsTheFirstLine) {
    testsupport::TestDb db{cdbio::DbBuilder{}};
    db.select();
    prepare_run(0);
    for (int mode : {0, 1}) {
        // start_report leaves the cursor on entry 1, so each mode needs its own prepare_run to
        // begin again at the first entry.
        prepare_run(mode);
        start_report();
        EXPECT_EQ(line_text(), "\r\nDatum/Uhrzeit:      \r\n\r\n\r\n");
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
        "\r\nDatum/Uhrzeit:      \r\n\r\n\r\n",
        "Rufnummernplan [1131]                   \r\n",
        "Automat. R\374ckruf [1135]                 \r\n\r\n",
        "     [114]\r\n\r\n",
        "Nummer Endger\344tetyp        Name             Anrufschutz         \r\n",
        "       [1411]              [1412]           [1413]              \r\n\r\n",
        "Ruffrequenz                             \r\n\r\n",
        "Eintrag   Kennung             Wahlnummer          Teilnehmer\r\n",
    };
    size_t at = 0;
    for (const auto& line : expected) {
        // Each search starts behind the previous match, so the lines must appear in this order,
        // though others may stand between them.
        const size_t found = report.find(line, at);
        // Stops the test on a miss: adding a line's length to npos would wrap round to a small
        // offset and the following searches would start near the top again.
        ASSERT_NE(found, std::string::npos) << "missing or out of order: " << line;
        at = found + line.size();
    }
    // With position 0, rfind can match only at the very start, so this is a "starts with" test.
    EXPECT_EQ(report.rfind(expected[0], 0), 0u);
}
