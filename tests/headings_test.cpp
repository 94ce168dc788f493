#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>

#include "engine/heading_table.h"
#include "engine/headings.h"
#include "engine/sections.h"
#include "support/full_list.h"
#include "core/line.h"
#include "support/testdb.h"

using testsupport::line_text;
using testsupport::listed_ids;
using testsupport::place_cursor;

namespace {

bool two_row_heading(const HeadingTally& t) { return t.row0 != 0 || t.row1 != 0; }

// Returns the whole line, including the text passed in before. Clearing must precede put_chars, or
// the result would start with what the previous call printed. The currently selected database is
// used.
std::string heading_of(uint16_t section, uint16_t row, std::string before = "") {
    place_cursor(section, row, 2);
    clear_line();
    put_chars(reinterpret_cast<const uint8_t*>(before.data()), before.size());
    print_row_heading();
    return line_text();
}

}  // namespace

TEST(HeadingTable, EveryListedSectionSitsInExactlyOneGroup) {
    unsigned labels = 0, titles = 0, references = 0, others = 0, without = 0;
    for (uint16_t s : listed_ids()) {
        const HeadingTally t = heading_tally(s);
        const bool other = t.any_row != 0 || two_row_heading(t);
        // Each comparison adds 0 or 1, so separate headings for row 0 and row 1, as in section 49,
        // still count as one group.
        const int groups = (t.label != 0) + (t.title != 0) + (t.reference != 0) + other + (t.without != 0);
        EXPECT_EQ(groups, 1) << "section " << s;
        // The group count sees a kind named twice as one; the plain sum of the tallies exposes
        // such a double entry, for example label 2 with the others 0.
        EXPECT_LE(t.label + t.title + t.reference + t.without, 1u) << "section " << s;
        if (other) {
            // Either one heading for every row, or one for row 0 and one for row 1.
            const bool every = t.any_row == 1 && t.row0 == 0 && t.row1 == 0;
            // A tally with row0 1 and row1 0 satisfies neither flag, so half a pair fails, and so
            // does a heading for every row combined with one for a single row.
            const bool by_row = t.any_row == 0 && t.row0 == 1 && t.row1 == 1;
            EXPECT_TRUE(every || by_row) << "section " << s;
        }
        // References are kept under the section number after their titles, as 28 holds titles and
        // 29 the references. Different titles have different successors, so the equal totals of 27
        // below also speak against a reference section without titles.
        if (t.title != 0) {
            EXPECT_EQ(heading_tally(s + 1).reference, 1u) << "section " << s;
        }
        labels += t.label != 0;
        titles += t.title != 0;
        references += t.reference != 0;
        others += other;
        without += t.without != 0;
    }
    // The totals are fixed numbers, so adding, removing or regrouping a listed section means
    // changing them: 90 + 27 + 27 + 95 + 115 = 354, which must also be the size of the list.
    EXPECT_EQ(labels, 90u);
    EXPECT_EQ(titles, 27u);
    EXPECT_EQ(references, 27u);
    EXPECT_EQ(others, 95u);
    EXPECT_EQ(without, 115u);
    EXPECT_EQ(labels + titles + references + others + without, listed_ids().size());
}

TEST(HeadingTable, NamesNoSectionOutsideTheLists) {
    const auto ids = listed_ids();
    for (uint16_t s = 0; s < 400; ++s) {
        if (ids.count(s)) continue;
        const HeadingTally t = heading_tally(s);
        EXPECT_EQ(t.label + t.title + t.reference + t.any_row + t.row0 + t.row1 + t.without, 0u) << "section " << s;
    }
}

// The headings that depend on the row are exactly those of the two-row sections.
TEST(HeadingTable, RowHeadingsBelongToTwoRowSections) {
    // Deselects any database an earlier test may have left selected, so that the row counts
    // compared here do not depend on its contents.
    set_db_ptr(0);
    for (uint16_t s : listed_ids()) {
        place_cursor(s, 0, 0);
        set_row_range();
        // The equality works both ways: it also fails for a two-row section that has no row
        // headings.
        EXPECT_EQ(two_row_heading(heading_tally(s)), cursor().row_count == 2) << "section " << s;
    }
}

TEST(HeadingTexts, ListsPrintedTextsOnly) {
    const std::vector<uint16_t> v = heading_text_numbers();
    EXPECT_TRUE(std::is_sorted(v.begin(), v.end()));
    EXPECT_EQ(std::adjacent_find(v.begin(), v.end()), v.end());
    // binary_search needs the order checked above. Those checks do not stop the test, so if the
    // order fails, the lookups that follow mean nothing.
    auto has = [&v](uint16_t n) { return std::binary_search(v.begin(), v.end(), n); };
    // A label, a title column, an untitled last column, texts of two-row
    // headings, and the texts around every outline reference.
    for (uint16_t n :
         std::initializer_list<uint16_t>{727, 1667, 1302, 1472, 503, 502, 440, 1237, 1246, 489, 1671, 1353, 1354})
        EXPECT_TRUE(has(n)) << n;
    // Numbers that only serve as search context or only as a reference.
    for (uint16_t n : std::initializer_list<uint16_t>{425, 438, 1140, 1227, 464, 1094, 1153, 816})
        EXPECT_FALSE(has(n)) << n;
}

// A database without a language record: the texts are the default
// language's, in ISO-8859-1 (its letters as octal escapes).
class HeadingOutput : public ::testing::Test {
protected:
    HeadingOutput() : db_(builder()) { db_.select(); }
    static cdbio::DbBuilder builder() {
        cdbio::DbBuilder b;
        // This single record makes sections 119 and 120 print, while 197 and 198, which depend on
        // index 3, stay empty.
        b.words(577, 2, kNoIndex, {1});
        return b;
    }
    testsupport::TestDb db_;
};

struct HeadingCase {
    uint16_t section;
    uint16_t row;
    // Compared byte for byte, padding blanks and line breaks included. An octal escape ends after
    // three digits, so the c after \374 stays a letter; a hexadecimal escape would take it in as a
    // further digit.
    std::string expected;
};

TEST_F(HeadingOutput, MatchesTheTable) {
    const HeadingCase cases[] = {
        {5, 0, "Automat. R\374ckruf [1135]                 "},
        {6, 0, "Nr.  Rufnummernbereich                       "},
        {7, 0, "     [114]"},
        {17, 0, "Zentrales Kurzwahlverzeichnis"},
        {17, 1, "Nr  Name             Zielrufnummer"},
        {18, 0, "                     "},
        // A title line and the references under it.
        {28, 0, "Nummer Endger\344tetyp        Name             Anrufschutz         "},
        {29, 0, "       [1411]              [1412]           [1413]              "},
        {37, 0, "Nummer Amtsberechtigung    Fernberechtigung"},
        {38, 0, "       [1417]              [1420]"},
        {268, 0, "Nr  Typ                    Parameter           Nummer Beschriftung"},
        {269, 0, "    [261]                  [262]                      [264]"},
        {49, 0, "Nummer Gruppenzuordnung\r\n       Sammelgruppen        [151]"},
        {51, 0, "Nummer Gruppenzuordnung\r\n       \334bernahmegruppen     [152]"},
        {49, 1, "        1   2   3   4   5   6   7   8   9  10  11  12  13  14  15  16  "},
        {53, 0, "Sperrliste [1531]"},
        {75, 0, "Freigabeliste 5 [1546]"},
        {93, 0, "Eintr. 01     02     03     04     05     06     07     08     09     10     "},
        {93, 1, "       11     12     13     14     15     16     17     18     19     20     "},
        {101, 0, "Gruppe    1      2      3      4      "},
        {102, 0, "          [16181]                     "},
        {139, 1, "Eintr. 1      2      3      4      "},
        {154, 1, "Eintr.   Schritt  1        2        3        4        5        6        "},
        {177, 0, "Teilnehmerports [2041]                  \r\nPos.  Portart            "},
        {179, 0, "Amtsports [2042]                        \r\nPos.  Portart            "},
        {181, 0, "ISDN-Ports [2043]                       \r\nPos.  Nummer "},
        {192, 0, "      [214]               [211]"},
        {223, 0, "Schaltkontakt [1618]                    "},
        {283, 0, "Benachrichtigung [2922]                 "},
        {285, 0, "      [2923]"},
        {301, 0, "    [3071]                                  [3072]  [3073]          "},
        {327, 0, "Schaltzeiten Tag"},
        {329, 1, "Tage              Wochentage        Modus             "},
        // The reference alone, no text in front of it.
        {337, 0, "[331]                                   "},
        {349, 0, "Index [3531]           [3532]                                   [3533]"},
        {353, 0, "Wochenmodi [3552]                       "},
        {351, 1, "Wochentag 01    02    03    04    05    06    07    08    "},
        {365, 0, "Dienstklassen [3575]                    "},
        {357, 1, "Klasse    01  02  03  04  05  06  07  08  09  10  11  12  13  14  15  16  "},
        // Item 577 (2) is set, (3) is not.
        {119, 0, "Port  Mitschnitt          "},
        {120, 0, "      [1621]"},
        {197, 0, ""},
        {198, 0, ""},
        // Without heading texts.
        {8, 0, ""},
        {262, 0, ""},
        {374, 0, ""},
    };
    for (const auto& c : cases) {
        const std::string got = heading_of(c.section, c.row);
        EXPECT_EQ(got, c.expected) << "section " << c.section << " row " << c.row;
    }
}

// A heading follows what the line already holds; one without texts leaves it alone.
TEST_F(HeadingOutput, AppendsToTheLine) {
    EXPECT_EQ(heading_of(0, 0, "\r\n"), "\r\nDatum/Uhrzeit:");
    EXPECT_EQ(heading_of(16, 0, "abc"), "abc");
    EXPECT_EQ(heading_of(5, 0, "abc"), "abcAutomat. R\374ckruf [1135]                 ");
}

TEST_F(HeadingOutput, LabelLinesFillFortyColumns) {
    for (uint16_t s : listed_ids()) {
        if (heading_tally(s).label == 0) continue;
        // Bytes equal columns here because ISO-8859-1 uses one byte per letter. Section 5 has 23
        // characters up to the closing bracket and 17 blanks after it.
        EXPECT_EQ(heading_of(s, 0).size(), 40u) << "section " << s;
    }
}

// Each reference stands under its title: the reference line has the title
// line's width wherever every column has one.
TEST_F(HeadingOutput, ReferenceLinesStartUnderTheirTitles) {
    const struct {
        uint16_t title;
        std::string first_column;  // of the title line
    } pairs[] = {{14, "Nummer "}, {95, "Eintr. "},  {98, "Port  "},  {108, "Gruppe    "}, {129, "Nr.  "},
                 {156, "Nr  "},   {254, "Index  "}, {367, "Index "}, {370, "Eintrag   "}};
    for (const auto& p : pairs) {
        const size_t width = p.first_column.size();
        // Confirms the width before the next check relies on it: for section 95, "Eintr. " is 7
        // characters, so section 96 must begin with 7 blanks.
        EXPECT_EQ(heading_of(p.title, 0).substr(0, width), p.first_column) << "section " << p.title;
        EXPECT_EQ(heading_of(p.title + 1, 0).substr(0, width), std::string(width, ' ')) << "section " << p.title + 1;
    }
    // Fully-widthed pairs: title and reference lines are equally long.
    for (uint16_t s : std::initializer_list<uint16_t>{14, 28, 31, 34, 43, 95, 98, 129, 136, 164, 188, 245, 254, 257})
        EXPECT_EQ(heading_of(s, 0).size(), heading_of(s + 1, 0).size()) << "section " << s;
}

// The row dispatch skips print_row_heading where has_row_heading is false:
// it must print nothing there, and something everywhere else (197 and 198
// follow item 577 (3), which this fixture leaves unset).
TEST_F(HeadingOutput, RowsSkippedByTheDispatchHaveNoHeading) {
    unsigned headed = 0;
    for (uint16_t s : listed_ids()) {
        const bool printed = !heading_of(s, 0).empty() || !heading_of(s, 1).empty();
        if (!has_row_heading(s)) {
            EXPECT_FALSE(printed) << "section " << s;
        } else if (s != 197 && s != 198) {
            EXPECT_TRUE(printed) << "section " << s;
        }
        headed += has_row_heading(s);
    }
    EXPECT_EQ(headed, 239u);  // labels, titles, references and the others of the table
}

// An empty list of records means that item 577 is absent altogether, which has to give the same
// result as records holding 0.
struct Item577Case {
    std::vector<std::pair<uint16_t, uint16_t>> records;  // index, first word
    bool index2_set;
    bool index3_set;
};

// Sections 119 and 120 follow item 577 (2), 197 and 198 item 577 (3).
TEST(HeadingItem577, PrintsOnlyWhenTheWordIsSet) {
    // The words 7 and 0x100 stand beside 1 so that a test for exactly 1, or one that looks at the
    // low byte alone, would fail: the low byte of 0x100 is 0.
    const Item577Case cases[] = {
        {{}, false, false},          {{{2, 0}, {3, 0}}, false, false}, {{{2, 7}}, true, false},
        {{{3, 0x100}}, false, true}, {{{2, 1}, {3, 1}}, true, true},
    };
    for (const auto& c : cases) {
        cdbio::DbBuilder b;
        for (auto [index, word] : c.records) b.words(577, index, kNoIndex, {word});
        testsupport::TestDb db(b);
        db.select();
        prepare_run(0);
        EXPECT_EQ(heading_of(119, 0), c.index2_set ? "Port  Mitschnitt          " : "");
        EXPECT_EQ(heading_of(120, 0), c.index2_set ? "      [1621]" : "");
        EXPECT_EQ(heading_of(197, 0), c.index3_set ? "Port  Modemerkennung      " : "");
        EXPECT_EQ(heading_of(198, 0), c.index3_set ? "      [216]" : "");
    }
}
