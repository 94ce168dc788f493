#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <set>
#include <string>

#include "engine/heading_table.h"
#include "engine/headings.h"
#include "engine/sections.h"
#include "support/heading_expect.h"
#include "core/line.h"
#include "support/testdb.h"

using namespace expect;
using testsupport::line_text;
using testsupport::listed_ids;
using testsupport::place_cursor;

namespace {

bool two_row_heading(const HeadingTally& t) { return t.row0 != 0 || t.row1 != 0; }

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
        const int groups = (t.label != 0) + (t.title != 0) + (t.reference != 0) + other + (t.without != 0);
        EXPECT_EQ(groups, 1) << "section " << s;
        EXPECT_LE(t.label + t.title + t.reference + t.without, 1u) << "section " << s;
        if (other) {
            // Either one heading for every row, or one for row 0 and one for row 1.
            const bool every = t.any_row == 1 && t.row0 == 0 && t.row1 == 0;
            const bool by_row = t.any_row == 0 && t.row0 == 1 && t.row1 == 1;
            EXPECT_TRUE(every || by_row) << "section " << s;
        }
        if (t.title != 0) {
            EXPECT_EQ(heading_tally(s + 1).reference, 1u) << "section " << s;
        }
        labels += t.label != 0;
        titles += t.title != 0;
        references += t.reference != 0;
        others += other;
        without += t.without != 0;
    }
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
    set_db_ptr(0);
    for (uint16_t s : listed_ids()) {
        place_cursor(s, 0, 0);
        set_row_range();
        EXPECT_EQ(two_row_heading(heading_tally(s)), cursor().row_count == 2) << "section " << s;
    }
}

TEST(HeadingTexts, ListsPrintedTextsOnly) {
    const std::vector<uint16_t> v = heading_text_numbers();
    EXPECT_TRUE(std::is_sorted(v.begin(), v.end()));
    EXPECT_EQ(std::adjacent_find(v.begin(), v.end()), v.end());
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

class HeadingOutput : public ::testing::Test {
protected:
    HeadingOutput() : db_(builder()) {
        db_.select();
        prepare_run(0);  // the text tables for the expected texts
    }
    static cdbio::DbBuilder builder() {
        cdbio::DbBuilder b;
        b.words(577, 2, kNoIndex, {1});
        return b;
    }
    testsupport::TestDb db_;
};

struct HeadingCase {
    uint16_t section;
    uint16_t row;
    std::function<std::string()> expected;
};

TEST_F(HeadingOutput, MatchesTheTable) {
    const HeadingCase cases[] = {
        {5, 0, [] { return text_ref(1059, 40); }},
        {6, 0, [] { return text_w(566, 5) + text_w(495, 40); }},
        {7, 0, [] { return blanks(5) + ref(495); }},
        {17, 0, [] { return text(440); }},
        {17, 1, [] { return text_w(569, 4) + text_w(811, 17) + text(810); }},
        {18, 0, [] { return blanks(4) + ref_w(811, 17) + ref(810); }},
        // A title line and the references under it.
        {28, 0, [] { return text_w(559, 7) + text_w(442, 20) + text_w(443, 17) + text_w(445, 20); }},
        {29, 0, [] { return blanks(7) + ref_w(442, 20) + ref_w(443, 17) + ref_w(445, 20); }},
        {37, 0, [] { return text_w(559, 7) + text_w(451, 20) + text(752); }},
        {38, 0, [] { return blanks(7) + ref_w(451, 20) + ref(752); }},
        {268, 0, [] { return text_w(569, 4) + text_w(582, 23) + text_w(521, 20) + text_w(559, 7) + text(522); }},
        {269, 0, [] { return blanks(4) + ref_w(582, 23) + ref_w(521, 20) + ref_w(559, 7) + ref(522); }},
        {49, 0, [] { return text_w(559, 7) + text(489) + "\r\n" + blanks(7) + text_w(446, 20) + " " + ref(446); }},
        {51, 0, [] { return text_w(559, 7) + text(489) + "\r\n" + blanks(7) + text_w(447, 20) + " " + ref(447); }},
        {49, 1, [] { return blanks(7) + numbers(1, 16, false, 2); }},
        {53, 0, [] { return text(822) + " " + ref(816); }},
        {75, 0, [] { return text(844) + " " + ref(838); }},
        {93, 0,
         [] { return text_w(570, 7) + "01     02     03     04     05     06     07     08     09     10     "; }},
        {93, 1, [] { return blanks(7) + "11     12     13     14     15     16     17     18     19     20     "; }},
        {101, 0, [] { return text_w(579, 10) + "1      2      3      4      "; }},
        {102, 0, [] { return blanks(10) + ref_w(464, 28); }},
        {139, 1, [] { return text_w(570, 7) + "1      2      3      4      "; }},
        {154, 1,
         [] { return text_w(570, 9) + text_w(1107, 9) + "1        2        3        4        5        6        "; }},
        {177, 0, [] { return text_ref(507, 40) + "\r\n" + text_w(1259, 6) + text_w(635, 19); }},
        {179, 0, [] { return text_ref(1044, 40) + "\r\n" + text_w(1259, 6) + text_w(635, 19); }},
        {181, 0, [] { return text_ref(1341, 40) + "\r\n" + text_w(1259, 6) + text_w(559, 7); }},
        {192, 0, [] { return blanks(6) + ref_w(516, 20) + ref(512, 438); }},
        {223, 0, [] { return text_ref(459, 40, 759); }},
        {283, 0, [] { return text_ref(892, 40, 1134); }},
        {285, 0, [] { return blanks(6) + ref(560, 1134); }},
        {301, 0, [] { return blanks(4) + ref_w(556, 40) + ref_w(532, 6) + blanks(2) + ref_w(1444, 16); }},
        {327, 0, [] { return text(1233) + " " + text(906); }},
        {329, 1, [] { return text_w(1064, 18) + text_w(770, 18) + text_w(1428, 18); }},
        // The reference alone, no text in front of it.
        {337, 0, [] { return ref_w(1141, 40, 1140); }},
        {349, 0, [] { return text_w(1230, 6) + ref_w(772, 17, 1227) + ref_w(1228, 41, 1227) + ref(582, 1227); }},
        {353, 0, [] { return text_ref(1249, 40); }},
        {351, 1, [] { return text_w(1246, 10) + numbers(1, 8, true, 4); }},
        {365, 0, [] { return text_ref(1226, 40); }},
        {357, 1, [] { return text_w(1237, 10) + numbers(1, 16, true, 2); }},
        // Item 577 (2) is set, (3) is not.
        {119, 0, [] { return text_w(560, 6) + text_w(460, 20); }},
        {120, 0, [] { return blanks(6) + ref(460, 425); }},
        {197, 0, [] { return std::string(); }},
        {198, 0, [] { return std::string(); }},
        // Without heading texts.
        {8, 0, [] { return std::string(); }},
        {262, 0, [] { return std::string(); }},
        {374, 0, [] { return std::string(); }},
    };
    for (const auto& c : cases) {
        const std::string got = heading_of(c.section, c.row);
        EXPECT_EQ(got, c.expected()) << "section " << c.section << " row " << c.row;
    }
}

// A heading follows what the line already holds; one without texts leaves it alone.
TEST_F(HeadingOutput, AppendsToTheLine) {
    EXPECT_EQ(heading_of(0, 0, "\r\n"), "\r\n" + text(503) + "/" + text(502) + ":");
    EXPECT_EQ(heading_of(16, 0, "abc"), "abc");
    EXPECT_EQ(heading_of(5, 0, "abc"), "abc" + text_ref(1059, 40));
}

TEST_F(HeadingOutput, LabelLinesFillFortyColumns) {
    for (uint16_t s : listed_ids()) {
        if (heading_tally(s).label == 0) continue;
        EXPECT_EQ(heading_of(s, 0).size(), 40u) << "section " << s;
    }
}

// Each reference stands under its title: the reference line has the title
// line's width wherever every column has one.
TEST_F(HeadingOutput, ReferenceLinesStartUnderTheirTitles) {
    const struct {
        uint16_t title;
        uint16_t first_text;
        size_t first_width;
    } pairs[] = {{14, 559, 7},  {95, 570, 7},  {98, 1300, 6},  {108, 579, 10}, {129, 566, 5},
                 {156, 569, 4}, {254, 860, 7}, {367, 1230, 6}, {370, 1473, 10}};
    for (const auto& p : pairs) {
        EXPECT_EQ(heading_of(p.title, 0).substr(0, p.first_width), text_w(p.first_text, p.first_width))
            << "section " << p.title;
        EXPECT_EQ(heading_of(p.title + 1, 0).substr(0, p.first_width), blanks(p.first_width))
            << "section " << p.title + 1;
    }
    // Fully-widthed pairs: title and reference lines are equally long.
    for (uint16_t s : std::initializer_list<uint16_t>{14, 28, 31, 34, 43, 95, 98, 129, 136, 164, 188, 245, 254, 257})
        EXPECT_EQ(heading_of(s, 0).size(), heading_of(s + 1, 0).size()) << "section " << s;
}

struct Item577Case {
    std::vector<std::pair<uint16_t, uint16_t>> records;  // index, first word
    bool index2_set;
    bool index3_set;
};

// Sections 119 and 120 follow item 577 (2), 197 and 198 item 577 (3).
TEST(HeadingItem577, PrintsOnlyWhenTheWordIsSet) {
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
        EXPECT_EQ(heading_of(119, 0), c.index2_set ? text_w(560, 6) + text_w(460, 20) : "");
        EXPECT_EQ(heading_of(120, 0), c.index2_set ? blanks(6) + ref(460, 425) : "");
        EXPECT_EQ(heading_of(197, 0), c.index3_set ? text_w(560, 6) + text_w(1482, 20) : "");
        EXPECT_EQ(heading_of(198, 0), c.index3_set ? blanks(6) + ref(1482, 438) : "");
    }
}
