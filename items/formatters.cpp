// The value formatters: dial strings (4-bit codes, two per byte, code 15
// ends them), call numbers, dates and times, port numbers, and decimal and
// hexadecimal numbers, appended to the line or written into a buffer.
#include "items/formatters.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <initializer_list>

#include "dbif/dbif.h"
#include "core/line.h"
#include "text/text_tables.h"

namespace {

constexpr uint8_t kEndCode = 15;
constexpr uint16_t kDialLetterText = 419;  // its first character stands for code 13

// Item reads of the formatters, each into a buffer of its own.
constexpr uint16_t kItemCallNumber = 56;
constexpr uint16_t kItemDateOrder = 9;
constexpr uint16_t kItemPort = 425;
constexpr uint16_t kItemBoard = 424;
constexpr uint16_t kDayFirstSecond = 41;  // item 9 value: second date field first

uint16_t word_at(const uint8_t* p, size_t i) { return static_cast<uint16_t>(p[2 * i] | p[2 * i + 1] << 8); }

// Unpacks code pairs (high half first) from the bytes that get(i) yields for
// i < m. Writes the codes and a final 15; keeps one place of out for it.
template <typename Get>
size_t unpack_pairs(Get get, size_t m, std::span<uint8_t> out) {
    if (out.empty()) return 0;
    const size_t room = out.size() - 1;  // codes in front of the final 15
    size_t k = 0;
    for (size_t i = 0; i < m; ++i) {
        const uint8_t b = get(i);
        const uint8_t hi = static_cast<uint8_t>(b >> 4);
        const uint8_t lo = static_cast<uint8_t>(b & 0x0F);
        if (hi == kEndCode || k == room) break;
        out[k++] = hi;
        if (lo == kEndCode || k == room) break;
        out[k++] = lo;
    }
    out[k] = kEndCode;
    return k;
}

// The characters of dial codes 0 to 14; code 13 takes the first character
// of text 419 instead (kDialLetter marks it).
constexpr uint8_t kDialLetter = 0;
constexpr uint8_t kDialChars[15] = {'0', '1', '2', '3', '4', '5', '6', '7', '8', '9', '0', '*', '#', kDialLetter, ' '};

// The dial string of the bytes that get(i) yields for i < m, as
// unpack_pairs takes its codes, straight into characters and a 0 byte.
// An empty text 419 contributes nothing for code 13, so the result holds no
// 0 byte before its end.
template <typename Get>
size_t dial_chars(Get get, size_t m, std::span<uint8_t> out) {
    if (out.empty()) return 0;
    const size_t room = out.size() - 1;  // codes in front of the final 0
    size_t k = 0, j = 0;                 // codes taken, characters written
    int letter = -1;                     // code 13's character once read, 0 for none
    auto put = [&](uint8_t code) {
        uint8_t c = kDialChars[code];
        if (c == kDialLetter) {
            if (letter < 0) {
                uint8_t t[2] = {0, 0};
                letter = copy_texte(kDialLetterText, t, 1) == 1 ? t[0] : 0;
            }
            if (letter == 0) return;
            c = static_cast<uint8_t>(letter);
        }
        out[j++] = c;
    };
    for (size_t i = 0; i < m; ++i) {
        const uint8_t b = get(i);
        const uint8_t hi = static_cast<uint8_t>(b >> 4);
        const uint8_t lo = static_cast<uint8_t>(b & 0x0F);
        if (hi == kEndCode || k == room) break;
        put(hi);
        ++k;
        if (lo == kEndCode || k == room) break;
        put(lo);
        ++k;
    }
    out[j] = 0;
    return j;
}

uint8_t digit_count(uint32_t v) {
    uint8_t k = 1;
    while (v >= 10) {
        v /= 10;
        ++k;
    }
    return k;
}

// Decimal digits of v without leading zeros, then w - k blanks.
void put_left_aligned(uint32_t v, uint8_t w) { put_pad(w, put_decimal(v)); }

// How each board type numbers its positions. The port and board rows walk
// the positions of the types with a count; the others only number the
// ports that the item printer shows.
constexpr BoardLayout kBoardLayouts[] = {
    // types                     positions  split
    {{1, 26}, 8, Split::pairs},  // port = position / 2, sub-port = position mod 2
    {{2, 25}, 4, Split::pairs},          {{142, 144}, 16, Split::pairs}, {{5, 6, 16, 134, 136}, 0, Split::pairs},
    {{3, 146}, 30, Split::sub_port},                                  // port 0, sub-port = position
    {{4, 152, 226}, 0, Split::sub_port}, {{9, 169}, 8, Split::port},  // port = position, sub-port 0
    {{15, 161, 177}, 4, Split::port},    {{14}, 2, Split::port},         {{235}, 1, Split::port},
};

}  // namespace

size_t unpack_digits(std::span<const uint16_t> src, std::span<uint8_t> out, size_t m) {
    m = std::min(m, src.size());
    return unpack_pairs([&](size_t i) { return static_cast<uint8_t>(src[i] & 0xFF); }, m, out);
}

size_t unpack_digit_bytes(std::span<const uint8_t> src, std::span<uint8_t> out, size_t m) {
    m = std::min(m, src.size());
    return unpack_pairs([&](size_t i) { return src[i]; }, m, out);
}

size_t format_dial_string(std::span<const uint16_t> src, std::span<uint8_t> out, size_t m) {
    m = std::min(m, src.size());
    return dial_chars([&](size_t i) { return static_cast<uint8_t>(src[i] & 0xFF); }, m, out);
}

size_t format_dial_bytes(std::span<const uint8_t> src, std::span<uint8_t> out, size_t m) {
    m = std::min(m, src.size());
    return dial_chars([&](size_t i) { return src[i]; }, m, out);
}

size_t format_dial_record(const RecordView& rec, size_t first, std::span<uint8_t> out, size_t m) {
    m = first < rec.words ? std::min(m, rec.words - first) : 0;
    return dial_chars([&](size_t i) { return rec.byte(2 * (first + i)); }, m, out);
}

namespace {

// The call number of entry e cut to w characters; returns their count.
size_t format_call_number(uint16_t e, uint8_t w, uint8_t (&chars)[2 * 256 + 1]) {
    // A record may hold up to 255 words; one more word of fill ends the string.
    const RecordView rec = RecordView::read(kItemCallNumber, e, kNoIndex, 2 * 256);
    size_t k = 0;
    if (rec.r != 0) k = format_dial_record(rec, 0, chars, rec.r + 1u);
    return std::min<size_t>(k, w);
}

constexpr uint8_t kCallNumberWidth = 6;
constexpr size_t kCachedEntriesStep = 256;

// The six columns of entry e's call number, formatted at its first use in a
// run that remembers them (a printout reads the same few hundred entries
// tens of thousands of times). Null when the cache cannot grow: the report
// is open by then, so the number is formatted without it.
// The first use of entry e: the cache grown to hold it, and its text
// formatted. Out of line, so that the path of a number formatted before
// keeps a small frame.
[[gnu::noinline]] const CallNumberText* fill_call_number(uint16_t e) {
    std::vector<CallNumberText>& cache = engine().call_numbers;
    if (e >= cache.size()) {
        try {
            cache.resize((e / kCachedEntriesStep + 1) * kCachedEntriesStep);
        } catch (const std::bad_alloc&) {
            return nullptr;
        }
    }
    CallNumberText& text = cache[e];
    if (text[7] == 0) {
        uint8_t chars[2 * 256 + 1];
        const size_t k = format_call_number(e, kCallNumberWidth, chars);
        std::memcpy(text.data(), chars, k);
        std::memset(text.data() + k, ' ', kCallNumberWidth - k);
        text[7] = 1;
    }
    return &text;
}

const CallNumberText* cached_call_number(uint16_t e) {
    const std::vector<CallNumberText>& cache = engine().call_numbers;
    if (e < cache.size() && cache[e][7] != 0) return &cache[e];
    return fill_call_number(e);
}

// A call number without the cache, in w columns.
[[gnu::noinline]] void put_call_number_formatted(uint16_t e, uint8_t w) {
    uint8_t chars[2 * 256 + 1];
    const size_t k = format_call_number(e, w, chars);
    put_buffer(chars, k);
    put_pad(w, static_cast<uint8_t>(k));
}

}  // namespace

void put_call_number_anew(uint16_t e, uint8_t w) {
    if (test_hooks().item_print != nullptr) test_hooks().item_print(kItemCallNumber, e, kNoIndex);
    if (w == kCallNumberWidth && run().remember_language) {
        if (const CallNumberText* text = cached_call_number(e)) {
            put_fixed(*text, kCallNumberWidth);
            return;
        }
    }
    put_call_number_formatted(e, w);
}

void put_date(uint8_t d0, uint8_t d1, uint8_t d2) {
    uint8_t raw[8];
    const int r = db_rddtb(kItemDateOrder, kNoIndex, kNoIndex, raw, sizeof raw);
    if ((r & 0xFF) != 0 && word_at(raw, 0) == kDayFirstSecond) std::swap(d0, d1);
    put_two_digits(d0, '.', true);
    put_two_digits(d1, '.', true);
    put_two_digits(d2, kNoTrail, true);
}

void put_time(uint8_t h, uint8_t m, uint8_t s) {
    put_two_digits(h, ':', true);
    put_two_digits(m, ':', true);
    put_two_digits(s, kNoTrail, true);
}

void put_number3(uint8_t v, uint8_t w) { put_left_aligned(v, w); }

void put_number(uint16_t v, uint8_t w, uint8_t d) {
    d = std::min<uint8_t>(d, 5);
    uint32_t mod = 1;
    for (uint8_t i = 0; i < d; ++i) mod *= 10;
    put_left_aligned(v % mod, w);
}

const BoardLayout* board_layout(uint16_t type) {
    for (const BoardLayout& b : kBoardLayouts)
        if (std::find(b.types.begin(), b.types.end(), type) != b.types.end()) return &b;
    return nullptr;
}

uint16_t port_number(uint16_t p) {
    const RecordView rec = RecordView::read(kItemPort, p, kNoIndex, 8);
    if (rec.r == 0 || rec.word(0) == 0xFFFF) return 0xFFFF;
    const uint8_t slot = rec.byte(0);
    const uint8_t port = rec.byte(2);
    const uint8_t sub_port = rec.byte(4);
    const RecordView board = RecordView::read(kItemBoard, slot, kNoIndex, 4);
    if (board.r == 0) return 0xFFFF;
    const uint16_t type = board.word(0);
    unsigned position = port;
    const BoardLayout* layout = board_layout(type);
    if (layout != nullptr && layout->split == Split::pairs)
        position = 2u * port + (sub_port == 1 ? 1 : 0);
    else if (layout != nullptr && layout->split == Split::sub_port)
        position = sub_port;
    return static_cast<uint16_t>(slot * 100u + position + 1);
}

void format_hex(uint32_t v, uint8_t* out, uint8_t n) {
    if (n > 8) return;
    for (uint8_t i = 0; i < n; ++i) {
        const uint8_t digit = static_cast<uint8_t>((v >> (4 * (n - 1 - i))) & 0xF);
        out[i] = static_cast<uint8_t>(digit < 10 ? '0' + digit : 'A' + digit - 10);
    }
}

size_t format_decimal(uint32_t v, std::span<uint8_t, kDecimalMax> out) {
    const uint8_t k = digit_count(v);
    for (uint8_t i = k; i > 0; --i) {
        out[i - 1] = static_cast<uint8_t>('0' + v % 10);
        v /= 10;
    }
    return k;
}

uint8_t put_decimal(uint32_t v) {
    uint8_t digits[kDecimalMax];
    const size_t k = format_decimal(v, digits);
    put_chars(digits, k);
    return static_cast<uint8_t>(k);
}
