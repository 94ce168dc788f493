// Value formatters: dial strings, call numbers, dates, times, port numbers,
// decimal and hexadecimal numbers.
//
// Dial-string formatters read at most m words (or bytes) and never more than
// the source span holds; they write at most out.size() - 1 characters and a
// 0 byte. The "put" formatters append to the line.
#pragma once

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <span>
#include <vector>

#include "core/line.h"
#include "core/run_state.h"
#include "items/record_view.h"

// The dial codes of the low bytes of the first m words of src (two codes a
// byte, high half first) into out, up to code 15 or the room of out, then a
// 15. Returns the number of codes in front of it.
size_t unpack_digits(std::span<const uint16_t> src, std::span<uint8_t> out, size_t m);
// The same for the first m bytes of src.
size_t unpack_digit_bytes(std::span<const uint8_t> src, std::span<uint8_t> out, size_t m);
// The dial string of the first m words (or bytes) of src as characters
// (0-9, '*', '#', the letter of text 419 for code 13, a blank for 14) and a
// 0 byte into out. Returns the number of characters.
size_t format_dial_string(std::span<const uint16_t> src, std::span<uint8_t> out, size_t m);
size_t format_dial_bytes(std::span<const uint8_t> src, std::span<uint8_t> out, size_t m);
// The same for the words of a record read in place, from word first on, at
// most m of them and no more than its buffer holds.
size_t format_dial_record(const RecordView& rec, size_t first, std::span<uint8_t> out, size_t m);

// Appends the call number of entry e (item 56 (e)), cut and padded to w.
// A printout shows tens of thousands of them, from a few hundred entries:
// one formatted before in the run is placed inline.
void put_call_number_anew(uint16_t e, uint8_t w);
inline void put_call_number(uint16_t e, uint8_t w) {
    if (w == 6 && test_hooks().item_print == nullptr && run().remember_language) {
        const std::vector<CallNumberText>& kept = engine().call_numbers;
        if (e < kept.size() && kept[e][7] != 0) {
            put_fixed(kept[e], 6);
            return;
        }
    }
    put_call_number_anew(e, w);
}
// Appends a date as dd.mm.yy, day and month swapped when the database's
// date order (item 9) says so.
void put_date(uint8_t d0, uint8_t d1, uint8_t d2);
// Appends a time as hh:mm:ss.
void put_time(uint8_t h, uint8_t m, uint8_t s);
// Appends v in decimal, padded to w.
void put_number3(uint8_t v, uint8_t w);
// Appends the last d digits (at most 5) of v in decimal, padded to w.
void put_number(uint16_t v, uint8_t w, uint8_t d);
// How a board type's positions split into the port and sub-port of the
// physical-to-logical conversion.
enum class Split : uint8_t { pairs, sub_port, port };

// A group of board types that number their positions alike: the positions
// that the port rows walk (0: none) and their split.
struct BoardLayout {
    std::initializer_list<uint16_t> types;
    uint8_t positions;
    Split split;
};

// The layout of a board type; nullptr for a type without one (its
// positions are its ports, and the port rows show none).
const BoardLayout* board_layout(uint16_t type);

// The position number (slot * 100 + position + 1) of logical port p, from
// its port record (item 425) and its slot's board type; 0xFFFF when the port
// or its board is absent.
uint16_t port_number(uint16_t p);
// n hexadecimal digits into out (no terminator); nothing when n > 8.
void format_hex(uint32_t v, uint8_t* out, uint8_t n);
// The most decimal digits of a 32-bit value.
inline constexpr size_t kDecimalMax = 10;
// The decimal digits of v (no leading zeros) into out; returns their count.
size_t format_decimal(uint32_t v, std::span<uint8_t, kDecimalMax> out);
// Appends the decimal digits of v to the line; returns their count.
uint8_t put_decimal(uint32_t v);
