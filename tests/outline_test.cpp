// The outline tree and the search for outline references.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/text_fixture.h"
#include "text/outline.h"
#include "text/primitives.h"
#include "text/text_tables.h"

using testsupport::FixtureTexts;

namespace {

std::string ref(uint16_t n, uint16_t x = kNoContext, uint8_t limit = 20) {
    uint8_t buf[300];
    uint8_t k = find_outline_ref(n, x, buf, limit);
    return std::string(reinterpret_cast<char*>(buf), k);
}

TEST(OutlineTree, HasTheListedShape) {
    const OutlineTree& t = outline_tree();
    EXPECT_EQ(t.node_count, 94u);
    EXPECT_EQ(t.entry_count, 455u);
    EXPECT_EQ(t.nodes[0].count, 26u);
    EXPECT_EQ(t.levels, 5u);
    // Every node but the top one hangs under exactly one entry.
    std::vector<int> parents(t.node_count, 0);
    for (size_t i = 0; i < t.entry_count; ++i)
        if (t.entries[i].sub_node != kNoSubNode) ++parents.at(t.entries[i].sub_node);
    EXPECT_EQ(parents[0], 0);
    for (size_t n = 1; n < t.node_count; ++n) EXPECT_EQ(parents[n], 1) << "node " << n;
    // The first and last top-level entries, and a label kept as written.
    EXPECT_STREQ(t.entries[t.nodes[0].first].label, "11");
    EXPECT_EQ(t.entries[t.nodes[0].first].text, 429);
    const OutlineEntry& last = t.entries[t.nodes[0].first + 25];
    EXPECT_STREQ(last.label, "99");
    EXPECT_EQ(last.text, 899);
    EXPECT_EQ(last.sub_node, kNoSubNode);
}

TEST(OutlineTree, WalkVisitsEveryEntryOnceAfterTheStart) {
    const OutlineTree& t = outline_tree();
    OutlineCursor c;
    outline_start(c);
    std::vector<int> seen(t.entry_count, 0);
    size_t steps = 0;
    uint8_t deepest = 0;
    while (outline_next(c)) {
        ++steps;
        deepest = std::max(deepest, c.depth);
        ++seen.at(&outline_current(c) - t.entries);
    }
    EXPECT_EQ(steps, 454u);  // every entry but the starting one
    EXPECT_EQ(seen[t.nodes[0].first], 0);
    for (size_t i = 1; i < t.entry_count; ++i) EXPECT_EQ(seen[i], 1) << "entry " << i;
    EXPECT_EQ(deepest, 4);
    // The end is sticky.
    EXPECT_FALSE(outline_next(c));
    EXPECT_EQ(outline_current(c).text, 899);
}

// References with brackets of one character each, so that the labels show.
TEST(OutlineRef, LabelsOnThePathInSearchOrder) {
    FixtureTexts texts;
    texts.set(1353, "(").set(1354, ")");
    struct Case {
        uint16_t n;
        uint16_t context;
        std::string expected;
    };
    const Case cases[] = {
        {495, kNoContext, "(114)"},
        {1343, kNoContext, "(2213212)"},  // five levels: 22 13 2 1 2
        {518, kNoContext, "(2052133)"},   // first occurrence: 20 5 2 13 3, not 24 2
        {582, kNoContext, "(261)"},
        {582, 582, "(271)"},  // the occurrence after the first one
        {1141, kNoContext, "(3125)"},
        {1141, 1140, "(331)"},
        {424, kNoContext, "(14)"},        // a top-level entry
        {429, kNoContext, ""},            // the starting entry is never compared
        {736, kNoContext, "(1111)"},      // its sub-entries are
        {1737, kNoContext, "(2238101)"},  // label 01 keeps its zero
        {899, kNoContext, "(99)"},        // the last entry
        {1, kNoContext, ""},              // not in the tree
        {1141, 1, ""},                    // context not in the tree
        {518, 922, ""},                   // nothing after the context
        {1343, 1667, "(2213222)"},        // next occurrence after the context
    };
    for (const Case& c : cases) EXPECT_EQ(ref(c.n, c.context, 255), c.expected) << c.n << " after " << c.context;
}

TEST(OutlineRef, CutAfterLimitPlusOne) {
    FixtureTexts texts;
    texts.set(1353, "<<<<<<<<<<").set(1354, ">>>>>>>>>>");
    EXPECT_EQ(ref(1343), "<<<<<<<<<<2213212>>>>");  // 21 of 27 characters
    EXPECT_EQ(ref(495), "<<<<<<<<<<114>>>>>>>>");   // 10 + 3 + 8
    EXPECT_EQ(ref(424, kNoContext, 0), "<");
    EXPECT_EQ(ref(1343, kNoContext, 255), "<<<<<<<<<<2213212>>>>>>>>>>");
}

TEST(OutlineRef, BracketTextsTakeAtMost48Characters) {
    FixtureTexts texts;
    texts.set(1353, std::string(60, 'a')).set(1354, std::string(50, 'b') + "\xFF" + "c");
    EXPECT_EQ(ref(424, kNoContext, 255), std::string(48, 'a') + "14" + std::string(48, 'b'));
    texts.set(1354,
              "b\xFF"
              "c");
    EXPECT_EQ(ref(424, kNoContext, 255), std::string(48, 'a') + "14b");
}

TEST(OutlineRef, RealTablesFrameTheLabels) {
    init_text_tables();
    // Whatever the words of the brackets, a reference is text 1353, the
    // labels and text 1354, cut after its 21st character.
    struct Case {
        uint16_t n;
        uint16_t context;
        std::string labels;
    };
    const Case cases[] = {{495, kNoContext, "114"}, {1343, kNoContext, "2213212"}, {582, 582, "271"}};
    for (const Case& c : cases) {
        std::string full =
            std::string(texte_text(1353)).substr(0, 48) + c.labels + std::string(texte_text(1354)).substr(0, 48);
        EXPECT_EQ(ref(c.n, c.context), full.substr(0, 21)) << c.n;
    }
}

}  // namespace
