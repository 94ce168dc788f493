// The row printers of the sections whose rows combine several items.
//
// A row printer is given the row the dispatch stands on (RowContext) and
// returns the row it ended on: the row it was given, or, for the printers
// that walk sparse tables (entries, ports, boards, the search), the row of
// what it printed, the last row when it ends its section early, or the row
// count when nothing is left. The dispatch moves the cursor there; no row
// printer touches the cursor.
#pragma once

#include <cstdint>

struct RowContext {
    uint16_t section = 0;    // the section id
    uint16_t row = 0;        // the row index
    uint16_t row_count = 0;  // rows of the section
    // The entry counter of the scanning section (19), which only
    // print_search_row advances; it lasts from row to row.
    uint16_t& search_index;
};

using RowPrinter = uint16_t (*)(const RowContext&);

// Numbered table rows.
uint16_t print_table_row(const RowContext& ctx);
uint16_t print_short_table_row(const RowContext& ctx);
uint16_t print_subvalue_row(const RowContext& ctx);
uint16_t print_upper_entry_row(const RowContext& ctx);
uint16_t print_item_group_row(const RowContext& ctx);
uint16_t print_numbered_list_row(const RowContext& ctx);
uint16_t print_block_row(const RowContext& ctx);
// Entry rows.
uint16_t print_entry_row(const RowContext& ctx);
uint16_t print_assigned_entry_row(const RowContext& ctx);

// Port and board rows.
uint16_t print_port_row(const RowContext& ctx);
uint16_t print_listed_port_row(const RowContext& ctx);
uint16_t print_physical_port_row(const RowContext& ctx, uint16_t item);
uint16_t print_port_entry_row(const RowContext& ctx);
uint16_t print_board_row(const RowContext& ctx);
// The walks over slots and positions (row = slot * 100 + position).
inline constexpr uint8_t kNoPort = 255;        // nothing (more) in this slot
inline constexpr uint8_t kUnmappedPort = 254;  // position exists, no port 500..619
// The logical port (0..119 for 500..619) of a position of slot's board,
// kUnmappedPort when the position has no such port, kNoPort when the board
// has no such position.
uint8_t lookup_port(uint8_t slot, uint8_t position);
// Moves row r forward to the next position with a port and returns that
// port; kNoPort when the walk has ended.
uint8_t next_port_row(uint16_t& r, uint16_t row_count);
// As next_port_row, for the boards that the listed-port sections show.
uint8_t next_listed_port_row(uint16_t& r, uint16_t row_count);
// The physical port of (slot, position) where section shows one for the
// slot's board type; 0xFFFF for none.
uint16_t lookup_physical_port(uint16_t section, uint8_t slot, uint8_t position);
// Moves row r forward to the next position with a physical port and
// returns it; 0xFFFF when the walk has ended.
uint16_t next_physical_port_row(uint16_t section, uint16_t& r, uint16_t row_count);
// The texte number of the name of slot's board type (0xFFFF for none).
uint16_t board_type_text(uint16_t slot);
// Moves row r forward to the next slot with a named board and returns that
// name's text number; 0xFFFF when the walk has ended.
uint16_t next_board_row(uint16_t& r, uint16_t row_count);

// Single-line rows.
uint16_t print_counted_item_row(const RowContext& ctx);
uint16_t print_counted_values_row(const RowContext& ctx);
uint16_t print_dashed_pair_row(const RowContext& ctx);
uint16_t print_labelled_item_row(const RowContext& ctx);
uint16_t print_text_item_row(const RowContext& ctx);
uint16_t print_text_number_row(const RowContext& ctx);
uint16_t print_colon_row(const RowContext& ctx);
uint16_t print_masked_row(const RowContext& ctx);

// Scanning rows.
uint16_t print_search_row(const RowContext& ctx);
uint16_t print_present_entry_row(const RowContext& ctx);
uint16_t print_paired_entry_row(const RowContext& ctx);
uint16_t count_active_devices();
