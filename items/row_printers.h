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
