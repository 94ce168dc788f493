// Texts and outline references placed into the line.
#pragma once

#include <cstdint>

inline constexpr uint16_t kNoContext = 0xFFFF;

uint8_t fetch_text(uint16_t n, uint8_t* dst, uint8_t limit);
uint8_t put_text(uint16_t n);
void put_text_w(uint16_t n, uint8_t w);
void put_text_ref_w(uint16_t n, uint8_t w);
void put_text_ref_after_w(uint16_t n, uint16_t x, uint8_t w);
void put_ref_w(uint16_t n, uint8_t w);
void put_ref_after_w(uint16_t n, uint16_t x, uint8_t w);
void put_ref(uint16_t n);
void put_ref_after(uint16_t n, uint16_t x);
// Writes the outline reference of n (searched after x unless x is
// kNoContext) to dst, at most limit + 1 characters; returns its length.
uint8_t find_outline_ref(uint16_t n, uint16_t x, uint8_t* dst, uint8_t limit);
