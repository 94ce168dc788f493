// Port and board rows: the walks over slots and positions, and their lines.
#include <gtest/gtest.h>

#include <map>

#include "items/row_printers.h"
#include "support/row_fixture.h"

using cdbio::DbBuilder;
using testsupport::TestDb;
using namespace rowtest;

namespace {

// The rows (slot * 100 + position) at which a walk printed a line.
std::vector<uint16_t> printed_rows(const std::vector<Printed>& rows) {
    std::vector<uint16_t> v;
    for (const auto& p : rows)
        if (!p.line.empty()) v.push_back(p.row);
    return v;
}

// Maps every position of a board type as the port table splits it, to the
// logical port that logical(position) gives (0: not assigned).
void map_board(DbBuilder& b, uint8_t slot, uint16_t type, int positions, int split, uint16_t (*logical)(int position)) {
    b.words(424, slot, N, {type});
    for (int p = 0; p < positions; ++p) {
        uint8_t port = 0, sub = 0;
        if (split == 0) port = static_cast<uint8_t>(p / 2), sub = static_cast<uint8_t>(p % 2);
        if (split == 1) sub = static_cast<uint8_t>(p);
        if (split == 2) port = static_cast<uint8_t>(p);
        uint16_t l = logical(p);
        b.port_map(slot, port, sub, l == 0 ? 0 : 1, l == 0 ? 500 : l);
    }
}

// The port table: positions per board type and how they split into port and
// sub-port (0: port = position / 2 and sub-port = position mod 2; 1: port 0
// and sub-port = position; 2: port = position and sub-port 0).
TEST(PortRows, LookupPortFollowsThePortTable) {
    struct Board {
        uint16_t type;
        int positions;
        int split;
    };
    const Board boards[] = {
        {1, 8, 0}, {26, 8, 0},  {2, 4, 0},  {25, 4, 0},  {142, 16, 0}, {144, 16, 0}, {3, 30, 1},  {146, 30, 1},
        {9, 8, 2}, {169, 8, 2}, {15, 4, 2}, {161, 4, 2}, {177, 4, 2},  {14, 2, 2},   {235, 1, 2},
    };
    for (const Board& bd : boards) {
        DbBuilder b;
        map_board(b, 4, bd.type, 40, bd.split, [](int p) { return static_cast<uint16_t>(500 + p); });
        TestDb db(b);
        db.select();
        for (int p = 0; p < 40; ++p) {
            uint8_t expected = p < bd.positions ? static_cast<uint8_t>(p) : kNoPort;
            EXPECT_EQ(lookup_port(4, static_cast<uint8_t>(p)), expected) << "type " << bd.type << " position " << p;
        }
    }
    // Types outside the table have no ports.
    for (uint16_t type : std::initializer_list<uint16_t>{0, 4, 5, 16, 134, 136, 152, 226, 0xFFFF}) {
        DbBuilder b;
        map_board(b, 4, type, 8, 2, [](int p) { return static_cast<uint16_t>(500 + p); });
        TestDb db(b);
        db.select();
        EXPECT_EQ(lookup_port(4, 0), kNoPort) << type;
    }
}

TEST(PortRows, LookupPortResults) {
    DbBuilder b;
    b.words(424, 2, N, {9});
    b.port_map(2, 0, 0, 1, 500);
    b.port_map(2, 1, 0, 1, 619);
    b.port_map(2, 2, 0, 1, 620);
    b.port_map(2, 3, 0, 1, 499);
    b.port_map(2, 4, 0, 0, 505);
    TestDb db(b);
    db.select();
    EXPECT_EQ(lookup_port(2, 0), 0);
    EXPECT_EQ(lookup_port(2, 1), 119);
    EXPECT_EQ(lookup_port(2, 2), kUnmappedPort);
    EXPECT_EQ(lookup_port(2, 3), kUnmappedPort);
    EXPECT_EQ(lookup_port(2, 4), kUnmappedPort);
    EXPECT_EQ(lookup_port(2, 5), kNoPort);  // conversion fails
    EXPECT_EQ(lookup_port(3, 0), kNoPort);  // no board
}

// A board of type 3 in slot 3: positions converted with port 0 and sub-port
// = position; unassigned positions and those outside 500..619 are skipped
// alone; a failed conversion skips the rest of the slot.
TEST(PortRows, PortWalkOverSlots) {
    DbBuilder b;
    map_board(b, 3, 3, 30, 1, [](int p) -> uint16_t {
        if (p == 0) return 500;
        if (p == 5) return 505;
        if (p == 6) return 700;
        if (p == 29) return 619;
        return 0;
    });
    b.words(424, 5, N, {144});
    for (int p = 0; p < 16; ++p)
        if (p != 10) b.port_map(5, static_cast<uint8_t>(p / 2), static_cast<uint8_t>(p % 2), 1, 510);
    // position 10 fails to convert: positions 11 to 15 are not visited
    b.words(424, 6, N, {1});
    b.port_map(6, 0, 0, 1, 520);
    b.words(94, 0, N, {4});
    b.words(94, 20, N, {0});
    TestDb db(b);
    db.select();
    auto rows = walk(125, print_port_row);
    EXPECT_EQ(printed_rows(rows),
              (std::vector<uint16_t>{300, 305, 329, 500, 501, 502, 503, 504, 505, 506, 507, 508, 509, 600}));
    EXPECT_EQ(rows.front().line, "0301  " + item_text(94, 0));
    EXPECT_EQ(rows.front().line, "0301   5");
    EXPECT_EQ(printed_lines(rows)[2], "0330  " + item_text(94, 119));
    EXPECT_EQ(printed_lines(rows).back(), "0601   1");
    // The last call finds nothing and leaves the row on the last row.
    EXPECT_EQ(rows.back().line, "");
    EXPECT_EQ(rows.back().row, 2700);
}

TEST(PortRows, NoBoardsEndsTheSectionOnTheFirstRow) {
    TestDb db(DbBuilder{});
    db.select();
    for (uint16_t s : std::initializer_list<uint16_t>{100, 118, 125, 150, 247, 267, 286, 343}) {
        place(s);
        EXPECT_EQ(cursor().row, 100);
        run_row_printer(print_port_row);
        EXPECT_EQ(testsupport::line_text(), "") << s;
        EXPECT_EQ(cursor().row, 2700) << s;
        const uint16_t entry = cursor().entry;
        ASSERT_TRUE(advance_cursor());
        EXPECT_EQ(cursor().entry, entry + 1) << s;
    }
}

// Slot 27, position 0 is the last row: a port there is printed on it.
TEST(PortRows, PortOnTheLastRow) {
    DbBuilder b;
    b.words(424, 27, N, {235});
    b.port_map(27, 0, 0, 1, 517);
    TestDb db(b);
    db.select();
    auto rows = walk(247, print_port_row);
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].row, 2700);
    EXPECT_EQ(rows[0].line, "2701  " + dashes(5) + blanks(15));

    // Unassigned there: the walk runs one past the last row.
    DbBuilder b2;
    b2.words(424, 27, N, {235});
    b2.port_map(27, 0, 0, 0, 517);
    TestDb db2(b2);
    db2.select();
    place(247);
    run_row_printer(print_port_row);
    EXPECT_EQ(cursor().row, 2701);
    EXPECT_EQ(testsupport::line_text(), "");
}

// The columns of every port section, for a port of offset 7 at slot 2,
// position 3 (row 203).
TEST(PortRows, PortSectionColumns) {
    DbBuilder b;
    b.words(424, 2, N, {9});
    for (uint8_t p = 0; p < 3; ++p) b.port_map(2, p, 0, 0, 500);  // not assigned: skipped alone
    b.port_map(2, 3, 0, 1, 507);
    b.words(125, 7, N, dial("12"));
    b.words(115, 7, N, {0xFFFF});
    b.words(116, 7, N, {3});
    b.words(56, 3, N, dial("456"));
    b.words(384, 7, N, {0});
    b.words(450, 507, N, {1});
    b.words(405, 7, N, {8});
    b.words(49, 507, N, {1});
    b.words(416, 7, N, {2});
    TestDb db(b);
    db.select();
    const std::string head = "0204  ";
    struct Case {
        uint16_t section;
        std::string rest;
    };
    const Case cases[] = {
        {100, blanks(8) + "------" + blanks(6) + blanks(8) + "456   " + blanks(6)},
        {118, blanks(8) + item_text(384, 7)},
        {125, item_text(94, 7)},
        {150, item_text(450, 507)},
        {247, "12---" + blanks(15)},
        {267, " 9"},
        {286, item_text(49, 507)},
        {343, item_text(416, 7)},
    };
    for (const Case& c : cases) {
        place(c.section);
        run_row_printer(print_port_row);
        EXPECT_EQ(testsupport::line_text(), head + c.rest) << c.section;
        EXPECT_EQ(cursor().row, 203) << c.section;
    }
}

// The listed sections show only boards of types 9, 14, 15, 161, 169, 177.
TEST(PortRows, ListedPortWalk) {
    DbBuilder b;
    map_board(b, 1, 1, 8, 0, [](int p) { return static_cast<uint16_t>(500 + p); });
    map_board(b, 2, 14, 2, 2, [](int p) { return static_cast<uint16_t>(510 + p); });
    map_board(b, 3, 3, 30, 1, [](int p) { return static_cast<uint16_t>(520 + p); });
    map_board(b, 4, 177, 4, 2, [](int p) { return static_cast<uint16_t>(p == 1 ? 0 : 560 + p); });
    b.words(131, 511, N, {0});
    b.words(128, 11, N, {1});
    TestDb db(b);
    db.select();
    auto rows = walk(193, print_listed_port_row);
    EXPECT_EQ(printed_rows(rows), (std::vector<uint16_t>{200, 201, 400, 402, 403}));
    EXPECT_EQ(printed_lines(rows)[1], "0202  " + padded(item_text(131, 511), 20) + item_text(128, 11));
    EXPECT_EQ(rows.back().row, 2700);
}

// Sections 121, 196 and 199 run over rows 0 to 119 and index their item with
// the row itself + 500.
TEST(PortRows, ListedPortSectionsByRow) {
    DbBuilder b;
    b.words(577, 3, N, {1});
    map_board(b, 1, 9, 8, 2, [](int p) { return static_cast<uint16_t>(600 + p); });
    b.words(127, 603, N, {0});
    b.words(572, 603, N, {1});
    b.words(575, 603, N, {0});
    TestDb db(b);
    db.select();
    struct Case {
        uint16_t section, item;
    };
    for (const Case& c : {Case{121, 127}, Case{196, 572}, Case{199, 575}}) {
        auto rows = walk(c.section, print_listed_port_row);
        EXPECT_EQ(printed_rows(rows), (std::vector<uint16_t>{100, 101, 102, 103, 104, 105, 106, 107})) << c.section;
        EXPECT_EQ(printed_lines(rows)[3], "0104  " + item_text(c.item, 603)) << c.section;
        EXPECT_EQ(rows.back().row, 200) << c.section;  // one past the last row
    }
}

// Physical ports: 8 per board of type 144 in sections 178 and 182 (where
// the port sections show 16), one per board of type 3 in section 180.
TEST(PortRows, PhysicalPortWalks) {
    DbBuilder b;
    b.words(424, 2, N, {144});
    for (uint8_t p = 0; p < 16; ++p) b.phy_port(2, p, static_cast<uint16_t>(40 + p));
    b.words(424, 3, N, {3});
    b.phy_port(3, 0, 70);
    b.phy_port(3, 1, 71);
    b.words(424, 4, N, {25});
    b.phy_port(4, 0, 80);  // position 1 has no physical port: the rest of the slot is skipped
    b.words(476, 2, 5, {2});
    b.words(477, 3, 0, {17});
    TestDb db(b);
    db.select();
    auto r178 = walk(178, [](const RowContext& c) { return print_physical_port_row(c, 476); });
    EXPECT_EQ(printed_rows(r178), (std::vector<uint16_t>{200, 201, 202, 203, 204, 205, 206, 207, 400}));
    EXPECT_EQ(printed_lines(r178)[5], "0206" + blanks(7) + padded(item_text(476, 2, 5), 19));
    EXPECT_EQ(printed_lines(r178)[0], "0201" + blanks(7) + padded(item_text(476, 2, 0), 19));
    EXPECT_EQ(r178.back().row, 2700);

    auto r180 = walk(180, [](const RowContext& c) { return print_physical_port_row(c, 477); });
    EXPECT_EQ(printed_rows(r180), (std::vector<uint16_t>{300}));
    EXPECT_EQ(printed_lines(r180)[0], "0301" + blanks(7) + padded(item_text(477, 3, 0), 19));

    auto r182 = walk(182, print_port_entry_row);
    EXPECT_EQ(printed_rows(r182), (std::vector<uint16_t>{200, 201, 202, 203, 204, 205, 206, 207, 400}));
}

TEST(PortRows, PortEntryRowCallNumbers) {
    DbBuilder b;
    b.words(424, 2, N, {1});
    for (uint8_t p = 0; p < 4; ++p) b.phy_port(2, p, p);
    b.port_map(2, 0, 0, 1, 17);   // entry 17
    b.port_map(2, 1, 0, 1, 500);  // a logical port, no entry
    b.port_map(2, 2, 0, 0, 17);   // not assigned
    b.port_map(2, 3, 0, 1, 499);  // the last entry
    // position 4 has no conversion at all
    b.words(56, 17, N, dial("4711"));
    b.words(56, 499, N, dial("1234567"));
    TestDb db(b);
    db.select();
    auto rows = walk(182, print_port_entry_row);
    EXPECT_EQ(printed_lines(rows),
              (std::vector<std::string>{"0201  4711  ", "0202  -------", "0203  -------", "0204  123456"}));
}

TEST(PortRows, BoardRows) {
    DbBuilder b;
    b.words(424, 2, N, {3});
    b.words(424, 3, N, {999});  // a type without name
    b.words(424, 9, N, {0xFFFF});
    b.words(424, 10, N, {210});
    b.words(424, 26, N, {235});
    b.words(424, 1, N, {1});  // slot 1 lies before the first row
    TestDb db(b);
    db.select();
    EXPECT_EQ(board_type_text(2), 1280);
    EXPECT_EQ(board_type_text(3), 0xFFFF);
    EXPECT_EQ(board_type_text(9), 0xFFFF);
    EXPECT_EQ(board_type_text(10), 1753);
    EXPECT_EQ(board_type_text(1), 1288);
    auto rows = walk(292, print_board_row);
    EXPECT_EQ(printed_lines(rows),
              (std::vector<std::string>{" 2" + blanks(8) + text_of(1280), "10" + blanks(8) + text_of(1753),
                                        "26" + blanks(8) + text_of(1275)}));
    EXPECT_EQ(rows.back().row, 26);

    // Without a board in slot 26 the walk ends one past the last row.
    b.remove(424, 26, N);
    TestDb db2(b);
    db2.select();
    auto rows2 = walk(292, print_board_row);
    EXPECT_EQ(rows2.back().row, 27);
    EXPECT_EQ(rows2.back().line, "");
}

// Board type names, one text per type.
TEST(PortRows, BoardTypeNames) {
    const std::map<uint16_t, uint16_t> names = {
        {1, 1288},   {26, 1288},  {2, 1287},   {25, 1287},  {3, 1280},   {4, 1285},   {5, 1284},   {6, 1283},
        {7, 1782},   {8, 1295},   {9, 1279},   {10, 1824},  {11, 1825},  {12, 1293},  {13, 1294},  {14, 1277},
        {15, 1278},  {16, 1296},  {23, 1282},  {24, 1281},  {67, 1753},  {210, 1753}, {127, 1297}, {134, 1291},
        {136, 1290}, {138, 1513}, {140, 1512}, {142, 1286}, {144, 1286}, {146, 1270}, {152, 1271}, {161, 1272},
        {162, 1591}, {169, 1274}, {173, 1289}, {177, 1273}, {187, 1276}, {226, 1292}, {230, 1306}, {235, 1275},
    };
    EXPECT_EQ(names.size(), 40u);
    DbBuilder b;
    uint16_t slot = 0;
    std::map<uint16_t, uint16_t> by_slot;
    for (uint16_t type = 0; type < 260; ++type, ++slot) {
        b.words(424, slot, N, {type});
        by_slot[slot] = type;
    }
    TestDb db(b);
    db.select();
    for (auto [s, type] : by_slot) {
        auto it = names.find(type);
        EXPECT_EQ(board_type_text(s), it == names.end() ? 0xFFFF : it->second) << "type " << type;
    }
}

}  // namespace

namespace {

// Through the whole engine: every port section of a full report lists the
// one port of the database on its own line and goes on to the next section.
TEST(PortRows, FullReportListsThePortInEverySection) {
    DbBuilder b;
    b.words(424, 3, N, {9});
    b.port_map(3, 0, 0, 1, 505);
    b.phy_port(3, 0, 1);
    TestDb db(b);
    const std::string report = testsupport::print_report(db.handle());
    size_t lines = 0;
    for (size_t at = report.find("\r\n0301  "); at != std::string::npos; at = report.find("\r\n0301  ", at + 1))
        ++lines;
    // Sections 100, 118, 125, 150, 193, 247, 267, 286 and 343; type 9 has no
    // physical ports in sections 178, 180 and 182.
    EXPECT_EQ(lines, 9u);
}

}  // namespace
