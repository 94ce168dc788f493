// Texts and outline references placed into the line, as they are or cut and
// padded to a column width.
#include "text/primitives.h"

#include <algorithm>
#include <cstring>
#include <utility>
#include <vector>

#include "core/line.h"
#include "text/outline.h"
#include "text/text_tables.h"

namespace {

constexpr uint8_t kFetchMax = 48;     // characters of one text that any primitive takes
constexpr uint8_t kColumnLimit = 20;  // limit passed by the width-bound primitives
constexpr size_t kScratch = 32;

// The remaining width after m characters and a blank; 0 when they fill it.
uint8_t rest_after(uint8_t w, uint8_t m) { return w > m ? static_cast<uint8_t>(w - m - 1) : 0; }

void report(TextPlacement how, uint16_t n, uint8_t w, uint16_t x) {
    if (const TextPlacementHook hook = test_hooks().text_placement) hook(how, n, w, x);
}

void put_cut(const uint8_t* p, uint8_t k, uint8_t w) {
    uint8_t m = std::min(k, w);
    put_chars(p, m);
    put_pad(w, m);
}

}  // namespace

namespace {

// Texte text n where it lies, up to its first 0 or 0xFF and at most
// limit (and kFetchMax) characters.
struct TextSpan {
    const uint8_t* p;
    uint8_t k;
    bool ahead;  // kTextReadAhead bytes readable from p
};

[[gnu::always_inline]] inline TextSpan text_span(uint16_t n, uint8_t limit) {
    const TextRef t = texte_ref(n);
    return {t.p, std::min({t.span, limit, kFetchMax}), t.ahead};
}

static_assert(kFetchMax <= kTextReadAhead);

// Appends the k characters of a text: where its table holds
// kTextReadAhead bytes from its start and the line has room for them, in
// one copy of fixed size.
[[gnu::always_inline]] inline void put_span(TextSpan t) {
    EngineState& e = engine();
    if (t.ahead && e.line_len + kTextReadAhead <= kLineContentMax) {
        std::memcpy(e.line + e.line_len, t.p, kTextReadAhead);
        e.line_len = static_cast<uint8_t>(e.line_len + t.k);
        return;
    }
    put_chars(t.p, t.k);
}

}  // namespace

uint8_t fetch_text(uint16_t n, uint8_t* dst, uint8_t limit) {
    const TextSpan t = text_span(n, limit);
    std::copy_n(t.p, t.k, dst);
    return t.k;
}

uint8_t put_text(uint16_t n) {
    report(detail::value_text_scopes != 0 ? TextPlacement::value : TextPlacement::whole, n, 0, kNoContext);
    const TextSpan t = text_span(n, kFetchMax);
    put_span(t);
    return t.k;
}

void put_text_w(uint16_t n, uint8_t w) {
    report(TextPlacement::column, n, w, kNoContext);
    TextSpan t = text_span(n, kColumnLimit);
    t.k = std::min(t.k, w);
    put_span(t);
    put_pad(w, t.k);
}

void put_ref_w(uint16_t n, uint8_t w) { put_ref_after_w(n, kNoContext, w); }

void put_ref_after_w(uint16_t n, uint16_t x, uint8_t w) {
    uint8_t buf[kScratch];
    put_cut(buf, find_outline_ref(n, x, buf, kColumnLimit), w);
}

void put_text_ref_w(uint16_t n, uint8_t w) { put_text_ref_after_w(n, kNoContext, w); }

void put_text_ref_after_w(uint16_t n, uint16_t x, uint8_t w) {
    report(TextPlacement::label, n, w, x);
    const TextSpan t = text_span(n, kColumnLimit);
    const uint8_t m = std::min(t.k, w);
    put_chars(t.p, m);
    put_char(' ');
    put_ref_after_w(n, x, rest_after(w, m));
}

void put_ref(uint16_t n) { put_ref_after(n, kNoContext); }

void put_ref_after(uint16_t n, uint16_t x) {
    uint8_t buf[kScratch];
    put_chars(buf, find_outline_ref(n, x, buf, kColumnLimit));
}

namespace {

// Every position of the depth-first walk, in walk order, and the positions
// sorted by text number: a search for a text (after a context) is then a
// lookup instead of a walk over the tree. Built at the first search.
struct OutlineIndex {
    std::vector<OutlineCursor> walk;
    std::vector<std::pair<uint16_t, uint32_t>> by_text;  // (text, position in walk)

    OutlineIndex() {
        OutlineCursor c;
        outline_start(c);
        // The walk examines an entry only after a step, as the search does.
        while (outline_next(c)) walk.push_back(c);
        for (uint32_t i = 0; i < walk.size(); ++i) by_text.emplace_back(outline_current(walk[i]).text, i);
        std::sort(by_text.begin(), by_text.end());
    }

    // The first position at or after from that holds text n; walk.size() for none.
    uint32_t find(uint16_t n, uint32_t from) const {
        auto it = std::lower_bound(by_text.begin(), by_text.end(), std::pair<uint16_t, uint32_t>{n, from});
        return it != by_text.end() && it->first == n ? it->second : static_cast<uint32_t>(walk.size());
    }
};

const OutlineIndex& outline_index() {
    static const OutlineIndex index;
    return index;
}

}  // namespace

uint8_t find_outline_ref(uint16_t n, uint16_t x, uint8_t* dst, uint8_t limit) {
    const OutlineIndex& index = outline_index();
    const uint32_t end = static_cast<uint32_t>(index.walk.size());
    uint32_t from = 0;
    if (x != kNoContext) {
        // A context that is not found leaves the search at the end of the
        // tree, where n cannot be found either.
        const uint32_t at = index.find(x, 0);
        if (at == end) return 0;
        from = at + 1;
    }
    const uint32_t at = index.find(n, from);
    return at != end ? compose_outline_ref(dst, limit, index.walk[at]) : 0;
}
