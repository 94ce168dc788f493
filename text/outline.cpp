// The outline tree and its search.
#include "text/outline.h"

#include <array>
#include <string_view>

#include "text/primitives.h"

namespace {

// The tree, one top-level entry per line, each entry label:text with its
// sub-node in brackets behind it. Parsed at compile time below.
constexpr std::string_view kOutlineListing[] = {
    "11:429 [1:498 [1:736, 2:737], 2:499 [1:738, 2:739], 3:497 [1:727, 2:648, 3:562, 4:728, 5:1059, 6:1679, 7:1814], 4:495, 5:815, 6:496, 7:729, 8:1302, 9:1678]",
    "14:424 [10:1307, 11:442, 12:443, 13:445, 14:650, 15:1070, 16:448, 17:451, 18:450, 19:449, 20:752, 21:777, 22:780, 23:759, 25:769, 26:504, 27:1642, 28:1213, 29:512, 30:1593, 31:460, 32:1706, 33:1786, 34:1193, 35:1813]",
    "15:428 [1:446, 2:447, 3:605 [1:816, 2:817, 3:818, 4:819, 5:820, 6:821], 4:604 [1:833, 2:834, 3:835, 4:836, 5:837, 6:838], 5:492, 6:851, 7:1298, 8:1651, 9:1686]",
    "16:425 [10:1484 [1:1153 [1:1632, 2:1486, 3:1487], 2:1485], 11:444, 12:452, 13:453, 14:493 [1:514, 2:454 [1:713, 2:1349], 3:515, 4:520, 5:915], 15:458 [1:510, 2:509, 3:511, 4:1705], 16:456, 17:457, 18:459 [1:464, 2:461, 3:462, 4:463, 5:465, 6:455, 7:466, 8:1652], 19:965, 20:1336, 21:460]",
    "17:426 [11:467, 12:468, 13:473, 14:469, 15:472, 16:471, 17:916 [1:917, 2:920], 18:969, 19:970 [1:971], 20:470, 21:1316, 22:1727 [1:1728, 2:1729], 23:1732 [1:1733, 2:1734, 3:1735], 24:1766]",
    "18:427 [2:1093 [1:1094, 2:1171 [1:1310, 2:1311], 3:1097], 3:1098 [1:999 [1:1153, 2:1175, 3:1664 [1:1659, 2:1660]], 2:1103 [1:1104]]]",
    "19:430 [11:500, 12:501, 13:502, 14:503, 15:740, 16:768, 17:781, 18:782]",
    "20:437 [1:506, 2:505 [1:974, 2:975, 3:976, 4:977, 5:1510, 6:1511], 3:1214 [1:1215, 2:1216], 4:1183 [1:507, 2:1044, 3:1341, 4:1648 [1:1649, 2:1650]], 5:1184 [1:1260 [1:1185, 2:1190, 3:1263, 4:1264, 5:1192, 6:1602], 2:1261 [11:1355, 12:1356, 13:1520 [1:567, 2:1521, 3:518], 14:1359, 15:1364, 16:1365], 3:1341, 4:507], 6:1731 [1:972, 2:973], 7:1813, 8:1830 [1:974, 2:975, 3:976, 4:1831]]",
    "21:438 [1:512, 2:565, 3:513, 4:516, 5:1483, 6:1482, 7:1506, 8:1636]",
    "22:431 [11:1173, 12:475, 13:787 [1:744, 2:788 [1:1342 [1:732, 2:1343, 3:1345, 4:1658], 2:1667 [1:732, 2:1343, 3:1345], 3:1666 [1:732, 2:1343, 3:1345], 4:792, 5:855, 6:1665 [1:732, 2:1343, 3:1345]]], 14:759 [1:856, 2:459], 15:794, 16:1115 [1:998], 17:795 [1:796, 2:797], 18:872, 19:891 [1:892, 2:1116], 20:978, 21:1117, 22:1118, 23:1122, 24:1123, 25:1346, 26:1312, 27:1603, 28:1604, 29:1605, 30:1606, 31:1607, 32:1519, 33:1662, 34:1503 [1:460, 2:1504], 35:1683, 36:1707, 37:1709, 38:1713 [1:1714 [01:1737, 09:1738, 12:1739, 15:1740, 16:1741, 20:1742, 21:1743, 23:1744, 26:1745, 28:1746, 29:1747, 30:1748, 11:1749], 2:1715], 40:1832 [1:1833, 2:1834, 3:1835], 41:1852]",
    "23:439 [1:476, 2:477, 3:478, 4:479, 5:1124 [1:1125, 2:1126], 6:480, 7:1836, 8:1837]",
    "24:432 [1:517, 2:518, 3:519, 4:802, 5:922]",
    "25:1008 [1:1011 [1:1755, 2:1756], 2:1012, 3:1127, 4:1195]",
    "26:434 [1:582, 2:521, 3:523, 4:522]",
    "27:435 [1:582, 2:524, 3:525, 4:526, 5:527, 6:528, 7:529, 8:649, 9:530]",
    "28:1619 [1:441, 2:1620 [1:1621, 2:1622]]",
    "29:755 [1:864 [1:756, 2:804], 2:1134 [1:1135, 2:892, 3:560, 5:1853], 3:865 [1:866, 2:804, 3:1608], 4:1632 [1:1253, 2:1633, 3:1787, 4:1798], 5:1546 [1:1751, 2:1752], 6:1761 [1:1767, 2:1768]]",
    "30:893 [1:894, 2:895, 3:896, 4:956, 5:1445 [1:924, 2:923, 3:1263], 6:1446 [1:924, 2:923, 3:1263], 7:1176 [1:556, 2:532, 3:1444], 8:898, 9:1497 [1:924, 2:923]]",
    "31:998 [1:999, 2:1000 [1:1004, 2:1005, 3:1006 [1:1009, 2:1010], 4:1219, 5:1141], 3:1001, 4:1217, 5:1218]",
    "32:1137 [1:1138, 2:1139, 3:1111, 4:1424 [1:1425, 2:1437, 3:1426], 5:1233 [1:906 [1:1064, 2:770, 3:1428], 2:1438 [1:1064, 2:770, 3:1428]], 6:1429, 7:1443, 8:1427]",
    "33:1140 [1:1141, 3:1143, 4:979]",
    "34:1070 [1:1145, 2:1180, 3:1314, 4:1263]",
    "35:436 [1:531, 2:852, 3:1227 [1:772, 2:1228, 3:582], 4:533, 5:1229 [1:1248, 2:1249], 6:890, 7:1222 [1:567, 2:1224, 3:1256, 4:1225, 5:1226], 8:1220 [1:936, 2:1221, 3:1060, 4:1686, 5:1298, 6:2029]]",
    "36:1470 [1:1471, 2:1071, 3:1472, 4:1501, 5:1515]",
    "37:1611 [1:1612]",
    "99:899",
};

// Both limits size fixed arrays that are filled during constant evaluation, so a listing that
// outgrows one stops the build. kMaxNodes counts the top node too.
constexpr size_t kMaxEntries = 512;
constexpr size_t kMaxNodes = 128;

// An entry in tree order (depth-first, an entry before its sub-entries).
struct Row {
    uint8_t depth = 0;
    // Zero-filled, and the parser writes at most kOutlineLabelMax characters, so the last byte
    // stays 0 and ends even a label of full length.
    char label[kOutlineLabelMax + 1] = {};
    uint16_t text = 0;
};

struct Rows {
    std::array<Row, kMaxEntries> row{};
    size_t count = 0;
};

// Reads one line of the listing: label ':' number, optionally followed by
// " [" entry (", " entry)* "]". Throws (a compile error) on any other text.
struct ListingParser {
    std::string_view s;
    // The offset of the next unread character. The recursive entry() calls share it, so each one
    // resumes where the nested one stopped.
    size_t pos = 0;
    Rows& out;

    constexpr bool at(char c) const { return pos < s.size() && s[pos] == c; }
    // substr clamps at the end of the line, so a line that stops too early compares unequal and
    // throws like any other mismatch.
    constexpr void expect(std::string_view what) {
        if (s.substr(pos, what.size()) != what) throw "outline listing: unexpected text";
        pos += what.size();
    }
    constexpr bool digit() const { return pos < s.size() && s[pos] >= '0' && s[pos] <= '9'; }

    // Recursive descent that appends its own row before it reads the sub-entries, which gives the
    // depth-first order build_tree depends on. For example, 28:1619 [1:441, 2:1620 [1:1621,
    // 2:1622]] yields rows of depth 0, 1, 1, 2, 2.
    constexpr void entry(uint8_t depth) {
        if (out.count == kMaxEntries) throw "outline listing: too many entries";
        Row& r = out.row[out.count++];
        r.depth = depth;
        size_t n = 0;
        while (digit()) {
            if (n == kOutlineLabelMax) throw "outline listing: label too long";
            r.label[n++] = s[pos++];
        }
        if (n == 0) throw "outline listing: missing label";
        expect(":");
        uint32_t text = 0;
        if (!digit()) throw "outline listing: missing text number";
        while (digit()) text = text * 10 + static_cast<uint32_t>(s[pos++] - '0');
        if (text > 0xFFFF) throw "outline listing: text number too large";
        r.text = static_cast<uint16_t>(text);
        // A blank directly after the number can only open a bracket. The separator between
        // siblings starts with a comma and is left to the caller's loop.
        if (at(' ')) {
            expect(" [");
            entry(static_cast<uint8_t>(depth + 1));
            while (at(',')) {
                expect(", ");
                entry(static_cast<uint8_t>(depth + 1));
            }
            expect("]");
        }
    }
};

constexpr Rows parse_listing() {
    Rows rows;
    for (std::string_view line : kOutlineListing) {
        ListingParser p{line, 0, rows};
        p.entry(0);
        // entry() returns at the first character it cannot use, so a surplus bracket or a missing
        // comma at top level shows up only here.
        if (p.pos != line.size()) throw "outline listing: text after the entry";
    }
    return rows;
}

// The flattened form of the rows: each node owns one contiguous run of entries, and links between
// levels are node indexes instead of pointers.
struct Tree {
    std::array<OutlineNode, kMaxNodes> nodes{};
    size_t node_count = 0;
    std::array<OutlineEntry, kMaxEntries> entries{};
    size_t entry_count = 0;
    size_t levels = 0;
};

// Groups the entries of every node together: node 0 is the top node, and
// every entry that the next row descends from gets a sub-node.
constexpr Tree build_tree(const Rows& rows) {
    std::array<size_t, kMaxEntries> node_of{};        // node of each row
    std::array<int16_t, kMaxEntries> sub_of{};        // sub-node of each row
    // Zero-filled, so depth 0 refers to node 0 throughout. A deeper slot is replaced whenever a
    // new parent opens that depth, and keeps its value while still deeper rows pass by.
    std::array<size_t, kOutlineCursorLevels> open{};  // current node per depth
    Tree t;
    t.node_count = 1;
    for (size_t i = 0; i < rows.count; ++i) {
        uint8_t d = rows.row[i].depth;
        if (d >= kOutlineCursorLevels) throw "outline listing: too deep";
        node_of[i] = open[d];
        sub_of[i] = kNoSubNode;
        if (d + 1u > t.levels) t.levels = d + 1u;
        // Sub-entries directly follow their parent, so looking one row ahead is enough to
        // recognise a parent. Row 0 (label 11) opens node 1, and row 1 (its sub-entry 1) opens
        // node 2.
        if (i + 1 < rows.count && rows.row[i + 1].depth == d + 1) {
            if (t.node_count == kMaxNodes) throw "outline listing: too many nodes";
            sub_of[i] = static_cast<int16_t>(t.node_count);
            open[d + 1] = t.node_count++;
        }
    }
    for (size_t i = 0; i < rows.count; ++i) ++t.nodes[node_of[i]].count;
    // Running sum of the counts. The top node has 26 entries, so node 1 starts at 26, and with its
    // 9 entries node 2 starts at 35.
    uint16_t first = 0;
    for (size_t n = 0; n < t.node_count; ++n) {
        // OutlineCursor keeps the entry index in a uint8_t, so a larger node could not be walked.
        if (t.nodes[n].count > 255) throw "outline listing: node with more than 255 entries";
        t.nodes[n].first = first;
        first = static_cast<uint16_t>(first + t.nodes[n].count);
    }
    // Entries already placed per node. Since rows are taken in listing order, siblings keep that
    // order.
    std::array<uint16_t, kMaxNodes> filled{};
    for (size_t i = 0; i < rows.count; ++i) {
        size_t n = node_of[i];
        OutlineEntry& e = t.entries[t.nodes[n].first + filled[n]++];
        // Runs through kOutlineLabelMax inclusive, so the terminating 0 is copied as well.
        for (size_t k = 0; k <= kOutlineLabelMax; ++k) e.label[k] = rows.row[i].label[k];
        e.text = rows.row[i].text;
        e.sub_node = sub_of[i];
    }
    t.entry_count = rows.count;
    return t;
}

// Being constexpr forces parsing and building into compilation, which turns each throw above into
// a compile error and leaves no setup at run time.
constexpr Tree kTree = build_tree(parse_listing());
static_assert(kTree.levels <= kOutlineCursorLevels);

constexpr uint16_t kRefOpenText = 1353;
constexpr uint16_t kRefCloseText = 1354;
constexpr uint8_t kFetchMax = 48;

}  // namespace

const OutlineTree& outline_tree() {
    static const OutlineTree view{kTree.nodes.data(), kTree.node_count, kTree.entries.data(), kTree.entry_count,
                                  kTree.levels};
    return view;
}

void outline_start(OutlineCursor& c) { c = OutlineCursor{}; }

// Does no range check: the cursor must come from outline_start or from outline_next steps.
const OutlineEntry& outline_current(const OutlineCursor& c) {
    const OutlineNode& node = kTree.nodes[c.node[c.depth]];
    return kTree.entries[node.first + c.index[c.depth]];
}

// Tries to descend, then to move to the next sibling, then climbs and tries the sibling again.
// From 28/2/2 it climbs past 28/2, which is the last of its node, to 28 and moves on to 29. After
// outline_start the first call already leaves entry 11, so a loop that looks only after a step
// does not see that entry.
bool outline_next(OutlineCursor& c) {
    // Set once the walk has climbed back to a parent. Its sub-entries are done by then, and
    // descending again would loop forever.
    bool stepped_up = false;
    for (;;) {
        const OutlineEntry& e = outline_current(c);
        if (e.sub_node != kNoSubNode && !stepped_up && c.depth + 1u < kOutlineCursorLevels) {
            ++c.depth;
            c.node[c.depth] = static_cast<uint16_t>(e.sub_node);
            // The slot may still hold the index from an earlier branch at this depth.
            c.index[c.depth] = 0;
            return true;
        }
        if (c.index[c.depth] + 1u < kTree.nodes[c.node[c.depth]].count) {
            ++c.index[c.depth];
            return true;
        }
        if (c.depth == 0) return false;
        // The index at the upper level was left untouched during the descent, so it still points
        // at the parent.
        --c.depth;
        stepped_up = true;
    }
}

// Labels are joined without a separator: the entry 28/2/1 gives 2821 between the two enclosing
// texts. find_outline_ref passes the limit on unchanged, so dst must have room for limit + 1
// bytes.
uint8_t compose_outline_ref(uint8_t* dst, uint8_t limit, const OutlineCursor& c) {
    unsigned pos = 0;
    auto store = [&](uint8_t ch) {
        // Characters past the limit are dropped while the loops run on, so an overlong reference
        // loses its tail, the closing text first.
        if (pos <= limit) dst[pos++] = ch;
    };
    auto store_text = [&](uint16_t n) {
        // The text goes through a local buffer because fetch_text knows nothing of pos; store then
        // applies the limit to each character.
        uint8_t buf[kFetchMax];
        uint8_t k = fetch_text(n, buf, kFetchMax);
        for (uint8_t i = 0; i < k; ++i) store(buf[i]);
    };
    store_text(kRefOpenText);
    for (unsigned d = 0; d <= c.depth; ++d) {
        const OutlineNode& node = kTree.nodes[c.node[d]];
        const OutlineEntry& e = kTree.entries[node.first + c.index[d]];
        // The length test comes first, so a label that uses all its characters ends the loop
        // without reading its terminator.
        for (size_t k = 0; k < kOutlineLabelMax && e.label[k] != 0; ++k) store(static_cast<uint8_t>(e.label[k]));
    }
    store_text(kRefCloseText);
    return static_cast<uint8_t>(pos);
}
