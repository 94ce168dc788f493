// The row printers of the sections whose rows combine several items.
#pragma once

#include <cstdint>

// Numbered table rows.
void print_table_row();
void print_short_table_row();
void print_subvalue_row();
void print_upper_entry_row();
void print_item_group_row();
void print_numbered_list_row();
void print_block_row();
// Entry rows.
void print_entry_row();
void print_assigned_entry_row();

// Port and board rows.
void print_port_row();
void print_listed_port_row();
void print_physical_port_row(uint16_t item);
void print_port_entry_row();
void print_board_row();
// The walks over slots and positions (row = slot * 100 + position).
inline constexpr uint8_t kNoPort = 255;        // nothing (more) in this slot
inline constexpr uint8_t kUnmappedPort = 254;  // position exists, no port 500..619
// The logical port (0..119 for 500..619) of a position of slot's board,
// kUnmappedPort when the position has no such port, kNoPort when the board
// has no such position.
uint8_t lookup_port(uint8_t slot, uint8_t position);
// Moves the row forward to the next position with a port and returns that
// port; kNoPort when the walk has ended.
uint8_t next_port_row();
// As next_port_row, for the boards that the listed-port sections show.
uint8_t next_listed_port_row();
// The physical port of (slot, position) where the current section shows
// one for the slot's board type; 0xFFFF for none.
uint16_t lookup_physical_port(uint8_t slot, uint8_t position);
// Moves the row forward to the next position with a physical port and
// returns it; 0xFFFF when the walk has ended.
uint16_t next_physical_port_row();
// The texte number of the name of slot's board type (0xFFFF for none).
uint16_t board_type_text(uint16_t slot);
// Moves the row forward to the next slot with a named board and returns
// that name's text number; 0xFFFF when the walk has ended.
uint16_t next_board_row();

// Single-line rows.
void print_counted_item_row();
void print_counted_values_row();
void print_dashed_pair_row();
void print_labelled_item_row();
void print_text_item_row();
void print_text_number_row();
void print_colon_row();
void print_masked_row();

// Scanning rows.
void print_search_row();
void print_present_entry_row();
void print_paired_entry_row();
uint16_t count_active_devices();
