// Port and board rows. The row index encodes slot * 100 + position; the walks
// move it forward to the next position that exists, skip the rest of a slot
// whose board has no further positions, and end the section by leaving the
// index on the last row (or beyond it).
#include "items/row_printers.h"
#include "items/row_support.h"
#include "text/primitives.h"


namespace {

constexpr uint16_t N = kNoIndex;
constexpr uint8_t kLastSlot = 27;
constexpr uint16_t kFirstLogicalPort = 500;
constexpr uint16_t kLogicalPortCount = 120;  // 500..619
constexpr uint16_t kLastEntry = 499;

uint16_t slot_of(uint16_t r) { return r / 100; }
uint16_t position_of(uint16_t r) { return r % 100; }

// Board types whose ports the listed-port sections show.
constexpr uint16_t kListedBoardTypes[] = {9, 14, 15, 161, 169, 177};

// Physical ports per board type, by section.
struct PhysicalCount {
    std::initializer_list<uint16_t> sections;
    std::initializer_list<uint16_t> types;
    uint8_t count;
};

constexpr PhysicalCount kPhysicalCounts[] = {
    // sections, board types, physical ports
    {{178, 182}, {142, 144}, 8},
    {{178, 182}, {1, 26}, 4},
    {{178, 182}, {2, 25}, 2},
    {{180}, {3, 146}, 1},
};

// Board type names (texte text numbers).
struct BoardName {
    std::initializer_list<uint16_t> types;
    uint16_t text;
};

constexpr BoardName kBoardNames[] = {
    // {board types, name text} ...
    {{1, 26}, 1288},    {{2, 25}, 1287}, {{3}, 1280},   {{4}, 1285},   {{5}, 1284},   {{6}, 1283},
    {{7}, 1782},        {{8}, 1295},     {{9}, 1279},   {{10}, 1824},  {{11}, 1825},  {{12}, 1293},
    {{13}, 1294},       {{14}, 1277},    {{15}, 1278},  {{16}, 1296},  {{23}, 1282},  {{24}, 1281},
    {{67, 210}, 1753},  {{127}, 1297},   {{134}, 1291}, {{136}, 1290}, {{138}, 1513}, {{140}, 1512},
    {{142, 144}, 1286}, {{146}, 1270},   {{152}, 1271}, {{161}, 1272}, {{162}, 1591}, {{169}, 1274},
    {{173}, 1289},      {{177}, 1273},   {{187}, 1276}, {{226}, 1292}, {{230}, 1306}, {{235}, 1275},
};

// What a column of a port row shows: the slot and position (two digits
// each, then two blanks), or an item whose first index is the row's logical
// port offset d (0..119), the logical port d + 500, or the row index + 500,
// after lead blanks, padded to width (0: not padded) and followed by trail
// blanks, or dash-filled to dashes first.
enum class Show : uint8_t { place, item, dashed_item };
enum class PortIndex : uint8_t { offset, logical, row_logical };

struct PortColumn {
    Show show;
    uint16_t item = 0;
    PortIndex index = PortIndex::offset;
    uint8_t lead = 0;
    uint8_t width = 0;
    uint8_t trail = 0;
    uint8_t dashes = 0;
};

// The notation of the layout tables.
constexpr PortColumn place() { return {Show::place}; }
constexpr PortColumn by_offset(uint16_t i, uint8_t lead = 0, uint8_t w = 0, uint8_t trail = 0) {
    return {Show::item, i, PortIndex::offset, lead, w, trail};
}
constexpr PortColumn by_logical(uint16_t i, uint8_t w = 0) { return {Show::item, i, PortIndex::logical, 0, w}; }
constexpr PortColumn by_row(uint16_t i) { return {Show::item, i, PortIndex::row_logical}; }
constexpr PortColumn dashed_by_offset(uint16_t i, uint8_t d, uint8_t w) {
    return {Show::dashed_item, i, PortIndex::offset, 0, w, 0, d};
}

struct PortLayout {
    uint16_t section;
    std::initializer_list<PortColumn> columns;
};

// print_port_row.
constexpr PortLayout kPortLayouts[] = {
    // section, columns
    {100, {place(), by_offset(115, 8, 12), by_offset(116, 8, 0, 6)}},
    {118, {place(), by_offset(384, 8)}},
    {125, {place(), by_offset(94)}},
    {150, {place(), by_logical(450)}},
    {247, {place(), dashed_by_offset(125, 5, 20)}},
    {267, {place(), by_offset(405)}},
    {286, {place(), by_logical(49)}},
    {343, {place(), by_offset(416)}},
};

// print_listed_port_row.
constexpr PortLayout kListedPortLayouts[] = {
    // section, columns
    {193, {place(), by_logical(131, 20), by_offset(128)}},
    {121, {place(), by_row(127)}},
    {196, {place(), by_row(572)}},
    {199, {place(), by_row(575)}},
};

template <typename List>
bool contains(const List& list, uint16_t v) {
    for (uint16_t x : list)
        if (x == v) return true;
    return false;
}

// The board type of a slot; false when no board is configured.
bool board_type(uint16_t slot, uint16_t& type) { return rows::read_word(424, slot, N, type) && type != 0xFFFF; }

// Slot as two digits, position + 1 as two digits.
void put_slot_position(uint16_t r) {
    rows::put_row_number(slot_of(r), true);
    rows::put_row_number(position_of(r) + 1u, true);
}

// Moves row r to the first position of the next slot, or ends the walk on
// the last row; false when the walk has ended.
bool skip_slot(uint16_t& r, uint16_t row_count) {
    const uint16_t slot = slot_of(r);
    if (slot < kLastSlot) {
        r = static_cast<uint16_t>((slot + 1) * 100);
        return true;
    }
    r = static_cast<uint16_t>(row_count - 1);
    return false;
}

}  // namespace

uint8_t lookup_port(uint8_t slot, uint8_t position) {
    uint16_t type = 0;
    if (!board_type(slot, type)) return kNoPort;
    const BoardLayout* board = board_layout(type);
    if (board == nullptr || position >= board->positions) return kNoPort;
    uint8_t port = 0, sub = 0;
    switch (board->split) {
        case Split::pairs:
            port = position / 2;
            sub = position % 2;
            break;
        case Split::sub_port:
            port = 0;
            sub = position;
            break;
        case Split::port:
            port = position;
            sub = 0;
            break;
    }
    uint16_t out[2] = {0, 0xFFFF};
    if (db_calc_phy_to_log_port(slot, port, sub, out) != 1) return kNoPort;
    if (out[0] == 0) return kUnmappedPort;
    if (out[1] < kFirstLogicalPort || out[1] >= kFirstLogicalPort + kLogicalPortCount) return kUnmappedPort;
    return static_cast<uint8_t>(out[1] - kFirstLogicalPort);
}

uint8_t next_port_row(uint16_t& r, uint16_t row_count) {
    for (;;) {
        if (r >= row_count) return kNoPort;
        const uint8_t v = lookup_port(static_cast<uint8_t>(slot_of(r)), static_cast<uint8_t>(position_of(r)));
        if (v < kLogicalPortCount) return v;
        if (v == kNoPort) {
            if (!skip_slot(r, row_count)) return kNoPort;
        } else {
            ++r;
        }
    }
}

namespace {

// Column c of row r, whose logical port offset is d.
void print_port_column(const PortColumn& c, uint16_t r, uint8_t d) {
    uint16_t a = d;
    if (c.index == PortIndex::logical) a = static_cast<uint16_t>(d + kFirstLogicalPort);
    if (c.index == PortIndex::row_logical) a = static_cast<uint16_t>(r + kFirstLogicalPort);
    switch (c.show) {
        case Show::place:
            put_slot_position(r);
            put_blanks(2);
            break;
        case Show::item:
            put_blanks(c.lead);
            rows::item_padded(c.item, a, N, c.width);
            put_blanks(c.trail);
            break;
        case Show::dashed_item: rows::item_dashed_padded(c.item, a, N, c.dashes, c.width); break;
    }
}

// The columns of section s's layout for row r, whose logical port offset is d.
template <size_t K>
void print_port_columns(const PortLayout (&table)[K], uint16_t s, uint16_t r, uint8_t d) {
    for (const PortLayout& l : table)
        if (l.section == s) {
            for (const PortColumn& c : l.columns) print_port_column(c, r, d);
            return;
        }
}

}  // namespace

uint16_t print_port_row(const RowContext& ctx) {
    uint16_t r = ctx.row;
    const uint8_t d = next_port_row(r, ctx.row_count);
    if (d != kNoPort) print_port_columns(kPortLayouts, ctx.section, r, d);
    return r;
}

uint8_t next_listed_port_row(uint16_t& r, uint16_t row_count) {
    for (;;) {
        const uint8_t v = next_port_row(r, row_count);
        if (v == kNoPort) return kNoPort;
        if (r == static_cast<uint16_t>(row_count - 1)) return v;
        uint16_t type = 0;
        if (board_type(slot_of(r), type) && contains(kListedBoardTypes, type)) return v;
        ++r;
    }
}

uint16_t print_listed_port_row(const RowContext& ctx) {
    uint16_t r = ctx.row;
    const uint8_t d = next_listed_port_row(r, ctx.row_count);
    if (d != kNoPort) print_port_columns(kListedPortLayouts, ctx.section, r, d);
    return r;
}

uint16_t lookup_physical_port(uint16_t section, uint8_t slot, uint8_t position) {
    uint16_t type = 0;
    if (!board_type(slot, type)) return 0xFFFF;
    uint8_t count = 0;
    for (const PhysicalCount& c : kPhysicalCounts)
        if (contains(c.sections, section) && contains(c.types, type)) count = c.count;
    if (position >= count) return 0xFFFF;
    uint16_t out[1] = {0xFFFF};
    db_calc_slot_relport_phyport(slot, position, out);
    return out[0];
}

uint16_t next_physical_port_row(uint16_t section, uint16_t& r, uint16_t row_count) {
    for (;;) {
        if (r >= row_count) return 0xFFFF;
        const uint16_t v =
            lookup_physical_port(section, static_cast<uint8_t>(slot_of(r)), static_cast<uint8_t>(position_of(r)));
        if (v != 0xFFFF) return v;
        if (!skip_slot(r, row_count)) return 0xFFFF;
    }
}

uint16_t print_physical_port_row(const RowContext& ctx, uint16_t item) {
    uint16_t r = ctx.row;
    if (next_physical_port_row(ctx.section, r, ctx.row_count) == 0xFFFF) return r;
    put_slot_position(r);
    put_blanks(7);
    rows::item_padded(item, slot_of(r), position_of(r), 19);
    return r;
}

uint16_t print_port_entry_row(const RowContext& ctx) {
    uint16_t r = ctx.row;
    if (next_physical_port_row(ctx.section, r, ctx.row_count) == 0xFFFF) return r;
    uint16_t out[2] = {0, 0xFFFF};
    const bool entry =
        db_calc_phy_to_log_port(static_cast<uint8_t>(slot_of(r)), static_cast<uint8_t>(position_of(r)), 0, out) == 1 &&
        out[0] != 0 && out[1] <= kLastEntry;
    put_slot_position(r);
    put_blanks(2);
    if (entry)
        put_call_number(out[1], 6);
    else
        rows::put_dashes(7);
    return r;
}

uint16_t board_type_text(uint16_t slot) {
    uint16_t type = 0;
    if (!board_type(slot, type)) return 0xFFFF;
    for (const BoardName& b : kBoardNames)
        if (contains(b.types, type)) return b.text;
    return 0xFFFF;
}

uint16_t next_board_row(uint16_t& r, uint16_t row_count) {
    for (; r < row_count; ++r) {
        const uint16_t t = board_type_text(r);
        if (t != 0xFFFF) return t;
    }
    return 0xFFFF;
}

uint16_t print_board_row(const RowContext& ctx) {
    uint16_t r = ctx.row;
    const uint16_t t = next_board_row(r, ctx.row_count);
    if (t == 0xFFFF) return r;
    rows::put_row_number(r, false);
    put_blanks(8);
    put_text(t);
    return r;
}
