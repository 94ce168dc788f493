// The line under construction and the primitives that append to it.
// Every write to line_buf goes through these primitives, which never write
// past its capacity: ordinary characters stop at kLineContentMax, so the
// line endings of a row (up to two CR LF) always fit.
#pragma once

#include <cstddef>
#include <cstdint>

inline constexpr size_t kLineBufSize = 160;
inline constexpr size_t kLineContentMax = kLineBufSize - 4;
inline constexpr size_t kRowLineMax = 135;  // what a row's line holds at most
inline constexpr uint8_t kNoTrail = 0xFF;

extern uint8_t line_buf[kLineBufSize];
extern uint8_t line_len;

void put_char(uint8_t c);
void put_chars(const uint8_t* p, size_t n);
void put_blanks(uint8_t n);
void put_zeros(uint8_t n);
void put_eol();
// Two-digit field: tens (blank instead of '0' unless keep_zero), units, and
// trail unless it is kNoTrail. Values from 100 to 255 write all their digits.
void put_two_digits(uint8_t v, uint8_t trail, bool keep_zero);
uint8_t tens_digit(uint8_t v);
uint8_t units_digit(uint8_t v);

// Column padding: w - n blanks (or '-'), nothing when n >= w.
void put_pad(uint8_t w, uint8_t n);
void put_dash_fill(uint8_t w, uint8_t n);
