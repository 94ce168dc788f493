/*
 * Checks the full and short section lists, the flags that mark context sections, and the cursor
 * that steps through a list row by row. The list tests read the tables directly. The cursor tests
 * select a test database first, because settings and items in it decide some first rows and row
 * counts. The order is then prepare_run to choose the list, set_row_range to work out the rows of
 * the current entry, and advance_cursor until it returns false. The cursor and engine state are
 * shared, so a test that sets the entry by hand calls set_row_range again before relying on the
 * rows.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <set>
#include <vector>

#include "engine/sections.h"
#include "support/testdb.h"

namespace {

// One visit of a section while walking the run's list with advance_cursor.
struct Visit {
    uint16_t section;
    // The cursor's row when the entry was first seen, which need not be 0.
    uint16_t first_row;
    uint16_t rows;  // rows visited
};

// Walks the whole run's list as the entry points do (without building rows).
std::vector<Visit> walk(int mode) {
    prepare_run(mode);
    set_row_range();
    // The cursor already stands on the first row here, so the first visit is opened before any
    // advance.
    std::vector<Visit> visits{{current_section(), cursor().row, 0}};
    uint16_t entry = cursor().entry;
    do {
        // A new visit is recognised by list position and not by id, so an id listed twice gives
        // two visits.
        if (cursor().entry != entry) {
            entry = cursor().entry;
            visits.push_back({current_section(), cursor().row, 0});
        }
        // Counts the row the cursor stands on before advancing; the last row is therefore counted
        // too, and a section of one row gives 1.
        ++visits.back().rows;
    } while (advance_cursor());
    return visits;
}

// Keeps order and repeats, so the result can be compared directly with a whole list.
std::vector<uint16_t> ids_of(const std::vector<Visit>& v) {
    std::vector<uint16_t> ids;
    for (const auto& x : v) ids.push_back(x.section);
    return ids;
}

TEST(SectionLists, FullListOrder) {
    // Every id from 0 to 374 once, except the gaps, and 234 twice.
    const std::set<uint16_t> gaps = {183, 184, 185, 186, 187, 271, 272, 273, 274, 275, 276,
                                     277, 278, 279, 287, 288, 289, 293, 294, 295, 296};
    std::map<uint16_t, int> seen;
    for (uint16_t id : full_list) ++seen[id];
    // An id that is not in the list reads as 0 from the map, which is what the gaps expect.
    for (uint16_t id = 0; id < kSectionIdCount; ++id)
        EXPECT_EQ(seen[id], gaps.count(id) ? 0 : id == 234 ? 2 : 1) << "section " << id;
    // 375 ids less 21 gaps, plus the second 234, make 355. The size also catches an id beyond the
    // range that the loop above covers.
    EXPECT_EQ(full_list.size(), 355u);

    // Ascending but for 234 before 233 and 299 between 302 and 303.
    auto at = [](uint16_t id) { return std::find(full_list.begin(), full_list.end(), id) - full_list.begin(); };
    // The lookup finds the first match only, so positions around the repeated 234 are counted from
    // 232, which occurs once: 232, 234, 233, 234, 235.
    EXPECT_EQ(full_list[at(232) + 1], 234);
    EXPECT_EQ(full_list[at(232) + 2], 233);
    EXPECT_EQ(full_list[at(232) + 3], 234);
    EXPECT_EQ(full_list[at(232) + 4], 235);
    EXPECT_EQ(full_list[at(298) + 1], 300);
    EXPECT_EQ(full_list[at(302) + 1], 299);
    EXPECT_EQ(full_list[at(299) + 1], 303);
    for (size_t i = 1; i < full_list.size(); ++i) {
        uint16_t a = full_list[i - 1], b = full_list[i];
        // Leaves out the pairs around the exceptions, whose neighbours are checked exactly above.
        // The remaining pairs must rise strictly, which also rules out adjacent repeats.
        if (a == 232 || a == 234 || b == 233 || a == 302 || b == 299 || a == 298 || a == 299) continue;
        EXPECT_LT(a, b) << "at " << i;
    }
    EXPECT_EQ(full_list.front(), 0);
    EXPECT_EQ(full_list.back(), 374);
}

TEST(SectionLists, ShortListOrder) {
    const std::vector<uint16_t> expect = {0,   6,   7,   8,   9,   10,  11,  12,  17,  18,  19, 20, 21,
                                          22,  23,  27,  28,  29,  30,  34,  35,  36,  43,  44, 45, 141,
                                          142, 147, 156, 157, 158, 234, 337, 370, 371, 372, 374};
    EXPECT_EQ(std::vector<uint16_t>(short_list.begin(), short_list.end()), expect);
    EXPECT_EQ(short_list.size(), 37u);
}

TEST(SectionLists, ContextFlags) {
    unsigned headings = 0;
    for (uint16_t id = 0; id < kSectionIdCount; ++id) headings += is_context_section(id);
    EXPECT_EQ(headings, 155u);
    for (uint16_t id = 0; id < kSectionIdCount; ++id)
        if (is_context_section(id)) {
            // A flag on one of the gap ids would fail here.
            EXPECT_NE(std::find(full_list.begin(), full_list.end(), id), full_list.end()) << id;
        }
    // Ids past the last section must answer false.
    for (uint16_t id : std::initializer_list<uint16_t>{375, 400, 0xFFFF}) EXPECT_FALSE(is_context_section(id));
    for (uint16_t id : std::initializer_list<uint16_t>{0, 1, 8, 19, 233, 234, 374})
        EXPECT_FALSE(is_context_section(id)) << id;
    for (uint16_t id : std::initializer_list<uint16_t>{6, 7, 262, 263, 299, 370, 371})
        EXPECT_TRUE(is_context_section(id)) << id;

    std::vector<uint16_t> short_headings;
    for (uint16_t id : short_list)
        if (is_context_section(id)) short_headings.push_back(id);
    const std::vector<uint16_t> expect = {6,  7,  9,  10, 17,  18,  20,  21,  28,  29,
                                          34, 35, 43, 44, 141, 142, 156, 157, 370, 371};
    EXPECT_EQ(short_headings, expect);
}

TEST(Cursor, EachRunWalksTheListOfItsOwnMode) {
    cdbio::DbBuilder b;
    testsupport::TestDb db(b);
    db.select();
    auto full = ids_of(walk(0));
    auto short_ids = ids_of(walk(1));
    EXPECT_EQ(full, std::vector<uint16_t>(full_list.begin(), full_list.end()));
    EXPECT_EQ(short_ids, std::vector<uint16_t>(short_list.begin(), short_list.end()));
    // Going back to mode 0 after a short run fails if the list chosen by an earlier run is kept.
    EXPECT_EQ(ids_of(walk(0)), full);
    EXPECT_EQ(run_list_size(), 355u);
    // Any mode but 1 is the full list.
    for (int mode : {2, -1, 0x101}) EXPECT_EQ(ids_of(walk(mode)).size(), 355u) << mode;
    // The mode 0x101 above has a low byte of 1, so it would pick the short list if the mode were
    // cut to one byte.
    EXPECT_EQ(ids_of(walk(1)), short_ids);
}

// Expected values for a walk of the full list under the settings of RowCountsAndFirstRows: the 49
// of sections 169 and 170 comes from its country code, and the single rows of 121, 196 and 199
// from item 577 being absent.
struct Rows {
    uint16_t section;
    uint16_t first_row;
    uint16_t rows;
};

// One section of each row count, and every section with another first row.
constexpr Rows kRows[] = {
    {0, 0, 1},
    {1, 0, 1},
    {17, 0, 2},
    {326, 0, 3},
    {173, 0, 4},
    {230, 0, 5},
    {302, 0, 6},
    {354, 0, 7},
    {158, 0, 10},
    {251, 0, 16},
    {66, 0, 25},
    {54, 0, 50},
    {336, 0, 100},
    {372, 0, 250},
    {366, 0, 254},
    {356, 0, 500},
    {369, 0, 514},
    {115, 0, 800},
    {22, 0, 1000},
    {94, 0, 1600},
    {292, 2, 25},
    {169, 49, 1},
    {170, 49, 1},
    {100, 100, 2601},
    {118, 100, 2601},
    {125, 100, 2601},
    {150, 100, 2601},
    {178, 100, 2601},
    {180, 100, 2601},
    {182, 100, 2601},
    {193, 100, 2601},
    {247, 100, 2601},
    {267, 100, 2601},
    {286, 100, 2601},
    {343, 100, 2601},
    {121, 0, 1},
    {196, 0, 1},
    {199, 0, 1},
    // No count of their own: one row each, not the count of the section before.
    {262, 0, 1},
    {263, 0, 1},
    {264, 0, 1},
    {305, 0, 1},
    {313, 0, 1},
    {321, 0, 1},
};

TEST(Cursor, RowCountsAndFirstRows) {
    cdbio::DbBuilder b;
    // 0x231 is 561; only its low byte, 0x31, may become the first row.
    b.setting("country_code", 0x231);  // low byte 49
    testsupport::TestDb db(b);
    db.select();
    auto visits = walk(0);
    ASSERT_EQ(visits.size(), 355u);
    for (const auto& r : kRows) {
        auto it = std::find_if(visits.begin(), visits.end(), [&](const Visit& v) { return v.section == r.section; });
        // Stops the test before the iterator is dereferenced if the section was not visited.
        ASSERT_NE(it, visits.end()) << r.section;
        EXPECT_EQ(it->first_row, r.first_row) << "section " << r.section;
        EXPECT_EQ(it->rows, r.rows) << "section " << r.section;
    }
    for (uint16_t s = 305; s <= 321; ++s) {
        auto it = std::find_if(visits.begin(), visits.end(), [&](const Visit& v) { return v.section == s; });
        EXPECT_EQ(it->rows, 1u) << s;
    }
}

TEST(Cursor, Item577SelectsOneOr120Rows) {
    struct Case {
        bool present;
        uint16_t word;
        uint16_t rows;
    };
    // An absent item and a word of 0 both give one row, and a nonzero word gives 120. 0x8000 has a
    // low byte of 0 and the top bit set, so a test of the low byte alone or of a positive signed
    // value would fail.
    for (Case c : {Case{false, 0, 1}, Case{true, 0, 1}, Case{true, 1, 120}, Case{true, 0x8000, 120}}) {
        cdbio::DbBuilder b;
        if (c.present) b.words(577, 3, kNoIndex, {c.word});
        b.words(577, 2, kNoIndex, {1});  // another index does not count
        testsupport::TestDb db(b);
        db.select();
        // The absent case carries word 0, so this also checks that a missing item reads as 0.
        EXPECT_EQ(item577_word(3), c.word);
        auto visits = walk(0);
        for (uint16_t s : std::initializer_list<uint16_t>{121, 196, 199}) {
            auto it = std::find_if(visits.begin(), visits.end(), [&](const Visit& v) { return v.section == s; });
            EXPECT_EQ(it->rows, c.rows) << "section " << s << " word " << c.word;
            EXPECT_EQ(it->first_row, 0u);
        }
    }
}

// The low byte of 0x100 is 0: the first row moves to 0 while the section keeps its single row.
TEST(Cursor, CountryCodeOfZeroStartsAtRowZero) {
    cdbio::DbBuilder b;
    b.setting("country_code", 0x100);
    testsupport::TestDb db(b);
    db.select();
    auto visits = walk(0);
    auto it = std::find_if(visits.begin(), visits.end(), [](const Visit& v) { return v.section == 169; });
    EXPECT_EQ(it->first_row, 0u);
    EXPECT_EQ(it->rows, 1u);
}

TEST(Cursor, SectionNineteenResetsTheSearchIndex) {
    cdbio::DbBuilder b;
    testsupport::TestDb db(b);
    db.select();
    prepare_run(1);
    // Entry 10 of the short list is section 19, and entry 11, used below, is section 20.
    cursor().entry = 10;
    ASSERT_EQ(current_section(), 19);
    engine().search_index = 77;
    set_row_range();
    EXPECT_EQ(engine().search_index, 0u);
    EXPECT_EQ(cursor().row_count, 1000u);
    cursor().entry = 11;
    // 77 is set again so that a reset by any section other than 19 would show.
    engine().search_index = 77;
    set_row_range();
    EXPECT_EQ(engine().search_index, 77u);
}

TEST(Cursor, AdvanceAtTheEndReturnsFalseAndLeavesTheCursor) {
    cdbio::DbBuilder b;
    testsupport::TestDb db(b);
    db.select();
    for (int mode : {0, 1}) {
        walk(mode);
        // A copy, so that the calls below can be compared with the state before them.
        SectionCursor end = cursor();
        EXPECT_EQ(end.entry, run_list_size() - 1u);
        EXPECT_EQ(current_section(), 374);
        EXPECT_FALSE(advance_cursor());
        EXPECT_FALSE(advance_cursor());
        EXPECT_EQ(cursor().entry, end.entry);
        EXPECT_EQ(cursor().row, end.row);
        EXPECT_EQ(cursor().row_count, end.row_count);
    }
}

TEST(Cursor, ARowMovedToOrPastTheCountEndsTheSection) {
    cdbio::DbBuilder b;
    testsupport::TestDb db(b);
    db.select();
    prepare_run(1);
    cursor().entry = 3;  // section 8, 16 rows
    set_row_range();
    ASSERT_EQ(cursor().row_count, 16u);
    // Row 15 is the last of 16, so the next step leaves the section; 16 and 400 are already past
    // it. From 0xFFFF, a 16-bit increment would wrap to 0, below the count, and start section 8
    // again.
    for (uint16_t moved : std::initializer_list<uint16_t>{15, 16, 400, 0xFFFF}) {
        cursor().entry = 3;
        set_row_range();
        cursor().row = moved;
        EXPECT_TRUE(advance_cursor());
        EXPECT_EQ(current_section(), 9) << moved;
        EXPECT_EQ(cursor().row, 0u);
    }
    // The other side of the bound: from row 14 the next row is 15, still below 16, so the cursor
    // stays in section 8.
    cursor().entry = 3;
    set_row_range();
    cursor().row = 14;
    EXPECT_TRUE(advance_cursor());
    EXPECT_EQ(current_section(), 8);
    EXPECT_EQ(cursor().row, 15u);
}

}  // namespace
