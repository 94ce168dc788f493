// The line under construction and the primitives that append to it. The
// line is that of the engine in progress (core/run_state.h). Every write to
// it goes through these primitives, which never write past its capacity:
// ordinary characters stop at kLineContentMax, so the line endings of a row
// (up to two CR LF) always fit.
#pragma once

#include <cstddef>
#include <cstdint>

inline constexpr size_t kLineBufSize = 160;
inline constexpr size_t kLineContentMax = kLineBufSize - 4;
inline constexpr size_t kRowLineMax = 135;  // what a row's line holds at most
inline constexpr uint8_t kNoTrail = 0xFF;

// The length of the line, and cutting it back to n characters (n at most
// the length).
uint8_t line_length();
void cut_line(uint8_t n);
// Empties the line.
inline void clear_line() { cut_line(0); }

// Appends one character, or n characters from p, as far as room remains.
void put_char(uint8_t c);
void put_chars(const uint8_t* p, size_t n);
// Appends n blanks, or n '0' characters.
void put_blanks(uint8_t n);
void put_zeros(uint8_t n);
// Appends CR LF; line endings may use the room kept free for them.
void put_eol();
// Two-digit field: tens (blank instead of '0' unless keep_zero), units, and
// trail unless it is kNoTrail. Values from 100 to 255 write all their digits.
void put_two_digits(uint8_t v, uint8_t trail, bool keep_zero);
// The tens and units digit characters of v (below 100).
uint8_t tens_digit(uint8_t v);
uint8_t units_digit(uint8_t v);

// Column padding: w - n blanks (or '-'), nothing when n >= w.
void put_pad(uint8_t w, uint8_t n);
void put_dash_fill(uint8_t w, uint8_t n);
