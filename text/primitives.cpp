// Texts and outline references placed into the line, as they are or cut and
// padded to a column width.
#include "text/primitives.h"

#include <algorithm>

#include "print/line.h"
#include "text/outline.h"
#include "text/text_tables.h"

namespace {

constexpr uint8_t kFetchMax = 48;    // characters of one text that any primitive takes
constexpr uint8_t kColumnLimit = 20;  // limit passed by the width-bound primitives
constexpr size_t kScratch = 32;

// The remaining width after m characters and a blank; 0 when they fill it.
uint8_t rest_after(uint8_t w, uint8_t m) { return w > m ? static_cast<uint8_t>(w - m - 1) : 0; }

void put_cut(const uint8_t* p, uint8_t k, uint8_t w) {
    uint8_t m = std::min(k, w);
    put_chars(p, m);
    put_pad(w, m);
}

}  // namespace

uint8_t fetch_text(uint16_t n, uint8_t* dst, uint8_t limit) {
    uint8_t buf[kFetchMax];
    uint8_t k = copy_texte(n, buf, kFetchMax);
    uint8_t count = 0;
    while (count < k && count < limit) {
        dst[count] = buf[count];
        ++count;
    }
    return count;
}

uint8_t put_text(uint16_t n) {
    uint8_t buf[kFetchMax];
    uint8_t k = fetch_text(n, buf, kFetchMax);
    put_chars(buf, k);
    return k;
}

void put_text_w(uint16_t n, uint8_t w) {
    uint8_t buf[kScratch];
    put_cut(buf, fetch_text(n, buf, kColumnLimit), w);
}

void put_ref_w(uint16_t n, uint8_t w) { put_ref_after_w(n, kNoContext, w); }

void put_ref_after_w(uint16_t n, uint16_t x, uint8_t w) {
    uint8_t buf[kScratch];
    put_cut(buf, find_outline_ref(n, x, buf, kColumnLimit), w);
}

void put_text_ref_w(uint16_t n, uint8_t w) { put_text_ref_after_w(n, kNoContext, w); }

void put_text_ref_after_w(uint16_t n, uint16_t x, uint8_t w) {
    uint8_t buf[kScratch];
    uint8_t m = std::min(fetch_text(n, buf, kColumnLimit), w);
    put_chars(buf, m);
    put_char(' ');
    put_ref_after_w(n, x, rest_after(w, m));
}

void put_ref(uint16_t n) { put_ref_after(n, kNoContext); }

void put_ref_after(uint16_t n, uint16_t x) {
    uint8_t buf[kScratch];
    put_chars(buf, find_outline_ref(n, x, buf, kColumnLimit));
}

uint8_t find_outline_ref(uint16_t n, uint16_t x, uint8_t* dst, uint8_t limit) {
    OutlineCursor c;
    outline_start(c);
    bool more = true;
    if (x != kNoContext) {
        while ((more = outline_next(c)) && outline_current(c).text != x) {
        }
        // A context that is not found leaves the search at the end of the
        // tree, where n cannot be found either.
        if (!more) return 0;
    }
    while ((more = outline_next(c)) && outline_current(c).text != n) {
    }
    return more ? compose_outline_ref(dst, limit, c) : 0;
}
