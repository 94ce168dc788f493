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
// Their column printers: one column of the current row.
void print_table_column(uint8_t kind);
void print_short_table_column(uint8_t kind);
void print_subvalue_column(uint8_t kind);
void print_upper_entry_column(uint8_t kind);
void print_numbered_list_column(uint8_t kind);
void print_block_column(uint8_t kind);

// Entry rows.
void print_entry_row();
void print_assigned_entry_row();
void print_entry_column(uint8_t kind);

// Port and board rows.
void print_port_row();
void print_listed_port_row();
void print_physical_port_row(uint16_t item);
void print_port_entry_row();
void print_board_row();
// The walks over slots and positions (row = slot * 100 + position).
inline constexpr uint8_t kNoPort = 255;        // nothing (more) in this slot
inline constexpr uint8_t kUnmappedPort = 254;  // position exists, no port 500..619
uint8_t lookup_port(uint8_t slot, uint8_t position);
uint8_t next_port_row();
void print_port_column(uint8_t kind, uint8_t d);
uint8_t next_listed_port_row();
void print_listed_port_column(uint8_t kind, uint8_t d);
uint16_t lookup_physical_port(uint8_t slot, uint8_t position);
uint16_t next_physical_port_row();
uint16_t board_type_text(uint16_t slot);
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
