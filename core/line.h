// The line under construction and the primitives that append to it. The
// line is that of the engine in progress (core/run_state.h). Every write to
// it goes through these primitives, which never write past its capacity:
// ordinary characters stop at kLineContentMax, so the line endings of a row
// (up to two CR LF) always fit. They run for every character of a report,
// so they are inline.
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "core/run_state.h"

inline constexpr uint8_t kNoTrail = 0xFF;

// The length of the line, and cutting it back to n characters (n at most
// the length).
inline uint8_t line_length() { return engine().line_len; }
inline void cut_line(uint8_t n) {
    EngineState& e = engine();
    if (n < e.line_len) e.line_len = n;
}
// Empties the line.
inline void clear_line() { cut_line(0); }

namespace line_detail {

// Room left for ordinary characters.
inline size_t room(const EngineState& e) { return e.line_len < kLineContentMax ? kLineContentMax - e.line_len : 0; }

// Most runs are short: where the line has room for 16 more characters, one
// fixed 16-byte store (the bytes past the new length are not part of the
// line).
inline constexpr size_t kShortRun = 16;

inline void put_run(uint8_t c, size_t n) {
    EngineState& e = engine();
    uint8_t* at = e.line + e.line_len;
    if (n <= kShortRun && e.line_len + kShortRun <= kLineContentMax) {
        std::memset(at, c, kShortRun);
    } else {
        n = std::min(n, room(e));
        std::memset(at, c, n);
    }
    e.line_len = static_cast<uint8_t>(e.line_len + n);
}

}  // namespace line_detail

// Appends one character, or n characters from p, as far as room remains.
inline void put_char(uint8_t c) {
    EngineState& e = engine();
    if (e.line_len < kLineContentMax) e.line[e.line_len++] = c;
}
inline void put_chars(const uint8_t* p, size_t n) {
    EngineState& e = engine();
    n = std::min(n, line_detail::room(e));
    if (n == 0) return;
    std::memmove(e.line + e.line_len, p, n);
    e.line_len = static_cast<uint8_t>(e.line_len + n);
}
// Appends the first n characters of buf: short ones in one fixed 16-byte
// copy where buf and the line have room for it, as put_run does.
template <size_t N>
inline void put_buffer(const uint8_t (&buf)[N], size_t n) {
    using line_detail::kShortRun;
    if constexpr (N >= kShortRun) {
        EngineState& e = engine();
        if (n <= kShortRun && e.line_len + kShortRun <= kLineContentMax) {
            std::memcpy(e.line + e.line_len, buf, kShortRun);
            e.line_len = static_cast<uint8_t>(e.line_len + n);
            return;
        }
    }
    put_chars(buf, std::min(n, N));
}
// Appends the first n characters (n < N) of an array of N: in one copy of
// the whole array where the line has room for it.
template <size_t N>
inline void put_fixed(const std::array<uint8_t, N>& buf, size_t n) {
    EngineState& e = engine();
    if (e.line_len + N <= kLineContentMax) {
        std::memcpy(e.line + e.line_len, buf.data(), N);
        e.line_len = static_cast<uint8_t>(e.line_len + n);
        return;
    }
    put_chars(buf.data(), std::min(n, N));
}
// Appends n blanks, or n '0' characters.
inline void put_blanks(uint8_t n) { line_detail::put_run(' ', n); }
inline void put_zeros(uint8_t n) { line_detail::put_run('0', n); }
// Appends CR LF; line endings may use the room kept free for them.
inline void put_eol() {
    EngineState& e = engine();
    if (e.line_len + 2u <= kLineBufSize) {
        e.line[e.line_len] = '\r';
        e.line[e.line_len + 1] = '\n';
        e.line_len = static_cast<uint8_t>(e.line_len + 2);
    }
}

// The tens and units digit characters of v (below 100).
inline uint8_t tens_digit(uint8_t v) { return static_cast<uint8_t>((v / 10) | 0x30); }
inline uint8_t units_digit(uint8_t v) { return static_cast<uint8_t>((v % 10) | 0x30); }

// The two digit characters of every value below 100, by table: a report
// shows tens of thousands of two-digit fields.
inline constexpr auto kDigitPairs = [] {
    std::array<std::array<uint8_t, 2>, 100> pairs{};
    for (size_t v = 0; v < pairs.size(); ++v)
        pairs[v] = {static_cast<uint8_t>('0' + v / 10), static_cast<uint8_t>('0' + v % 10)};
    return pairs;
}();

// Two-digit field: tens (blank instead of '0' unless keep_zero), units, and
// trail unless it is kNoTrail. Values from 100 to 255 write all their digits.
inline void put_two_digits(uint8_t v, uint8_t trail, bool keep_zero) {
    uint8_t field[4] = {};
    size_t n = 0;
    if (v >= 100) {
        // Three-digit values keep all their digits instead of a non-digit.
        field[n++] = static_cast<uint8_t>('0' + v / 100);
        field[n++] = static_cast<uint8_t>('0' + v / 10 % 10);
        field[n++] = units_digit(v);
    } else {
        const uint8_t t = kDigitPairs[v][0];
        field[n++] = t == '0' && !keep_zero ? ' ' : t;
        field[n++] = kDigitPairs[v][1];
    }
    if (trail != kNoTrail) field[n++] = trail;
    EngineState& e = engine();
    if (e.line_len + sizeof field <= kLineContentMax) {
        std::memcpy(e.line + e.line_len, field, sizeof field);
        e.line_len = static_cast<uint8_t>(e.line_len + n);
    } else {
        put_chars(field, n);
    }
}

// Column padding: w - n blanks (or '-'), nothing when n >= w.
inline void put_pad(uint8_t w, uint8_t n) {
    if (n < w) put_blanks(static_cast<uint8_t>(w - n));
}
inline void put_dash_fill(uint8_t w, uint8_t n) {
    if (n < w) line_detail::put_run('-', static_cast<size_t>(w - n));
}
