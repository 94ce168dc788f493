#include "text/text_tables.h"

const void* text_tables[kText_kind_count][kLanguageSlots] = {};

void init_text_tables() {}
uint8_t read_language_index() { return 0; }
uint8_t copy_text(const uint8_t*, uint8_t*, uint8_t) { return 0; }
uint8_t copy_texte(uint16_t, uint8_t*, uint8_t) { return 0; }
const char* texte_text(uint16_t) { return ""; }
const char* get_delta_title() { return "%s %s %s %s %s %s"; }
