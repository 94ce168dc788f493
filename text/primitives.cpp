#include "text/primitives.h"

uint8_t fetch_text(uint16_t, uint8_t*, uint8_t) { return 0; }
uint8_t put_text(uint16_t) { return 0; }
void put_text_w(uint16_t, uint8_t) {}
void put_text_ref_w(uint16_t, uint8_t) {}
void put_text_ref_after_w(uint16_t, uint16_t, uint8_t) {}
void put_ref_w(uint16_t, uint8_t) {}
void put_ref_after_w(uint16_t, uint16_t, uint8_t) {}
void put_ref(uint16_t) {}
void put_ref_after(uint16_t, uint16_t) {}
uint8_t find_outline_ref(uint16_t, uint16_t, uint8_t*, uint8_t) { return 0; }
