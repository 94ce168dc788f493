// The line primitives: every character of a row goes into the line of the
// engine in progress through these, and none writes past kLineContentMax
// (the line endings alone may use the last bytes of the buffer).
#include "core/line.h"

#include <algorithm>
#include <cstring>

#include "core/run_state.h"

uint8_t line_length() { return engine().line_len; }

void cut_line(uint8_t n) {
    EngineState& e = engine();
    if (n < e.line_len) e.line_len = n;
}

void put_char(uint8_t c) {
    EngineState& e = engine();
    if (e.line_len < kLineContentMax) e.line[e.line_len++] = c;
}

namespace {

// Room left for ordinary characters.
size_t room(const EngineState& e) { return e.line_len < kLineContentMax ? kLineContentMax - e.line_len : 0; }

// Most runs are short: where the buffer has room, one fixed 16-byte store
// (the bytes past the new length are not part of the line).
constexpr size_t kShortRun = 16;

void put_run(uint8_t c, size_t n) {
    EngineState& e = engine();
    n = std::min(n, room(e));
    uint8_t* at = e.line + e.line_len;
    if (n <= kShortRun && e.line_len + kShortRun <= kLineBufSize)
        std::memset(at, c, kShortRun);
    else
        std::memset(at, c, n);
    e.line_len = static_cast<uint8_t>(e.line_len + n);
}

}  // namespace

void put_chars(const uint8_t* p, size_t n) {
    EngineState& e = engine();
    n = std::min(n, room(e));
    if (n == 0) return;
    std::memmove(e.line + e.line_len, p, n);
    e.line_len = static_cast<uint8_t>(e.line_len + n);
}

void put_blanks(uint8_t n) { put_run(' ', n); }

void put_zeros(uint8_t n) { put_run('0', n); }

// Line endings may use the room that ordinary characters leave free.
void put_eol() {
    EngineState& e = engine();
    if (e.line_len + 2u <= kLineBufSize) {
        e.line[e.line_len++] = '\r';
        e.line[e.line_len++] = '\n';
    }
}

uint8_t tens_digit(uint8_t v) { return static_cast<uint8_t>((v / 10) | 0x30); }
uint8_t units_digit(uint8_t v) { return static_cast<uint8_t>((v % 10) | 0x30); }

void put_two_digits(uint8_t v, uint8_t trail, bool keep_zero) {
    if (v >= 100) {
        // Three-digit values keep all their digits instead of a non-digit.
        put_char(static_cast<uint8_t>('0' + v / 100));
        put_char(static_cast<uint8_t>('0' + v / 10 % 10));
    } else {
        uint8_t t = tens_digit(v);
        put_char(t == '0' && !keep_zero ? ' ' : t);
    }
    put_char(units_digit(v));
    if (trail != kNoTrail) put_char(trail);
}

void put_pad(uint8_t w, uint8_t n) {
    if (n < w) put_blanks(static_cast<uint8_t>(w - n));
}

void put_dash_fill(uint8_t w, uint8_t n) {
    if (n < w) put_run('-', static_cast<size_t>(w - n));
}
