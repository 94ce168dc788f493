// Expected heading pieces, computed from the language texts and the outline
// tree, and placing the cursor on a row of the full list.
#pragma once

#include <algorithm>
#include <cstdint>
#include <set>
#include <string>

#include "engine/sections.h"
#include "support/testdb.h"
#include "text/primitives.h"
#include "text/text_tables.h"

namespace expect {

// Text n as the primitives take it: up to its first 0xFF, at most limit characters.
inline std::string text(uint16_t n, size_t limit = 48) {
    std::string s = texte_text(n);
    s = s.substr(0, s.find('\xFF'));
    return s.substr(0, std::min(limit, size_t{48}));
}

// s cut or filled with blanks to exactly w columns.
inline std::string fit(std::string s, size_t w) {
    s.resize(w, ' ');
    return s;
}

inline std::string text_w(uint16_t n, size_t w) { return fit(text(n, 20), w); }

inline std::string ref(uint16_t n, uint16_t after = kNoContext) {
    uint8_t buf[32];
    const uint8_t k = find_outline_ref(n, after, buf, 20);
    return std::string(reinterpret_cast<const char*>(buf), k);
}

inline std::string ref_w(uint16_t n, size_t w, uint16_t after = kNoContext) { return fit(ref(n, after), w); }

inline std::string text_ref(uint16_t n, size_t w, uint16_t after = kNoContext) {
    const std::string t = text(n, 20).substr(0, w);
    return t + " " + ref_w(n, w - t.size() - 1, after);
}

inline std::string blanks(size_t k) { return std::string(k, ' '); }

// The numbers a..b as two-digit fields (leading zero or blank), each + k blanks.
inline std::string numbers(unsigned a, unsigned b, bool zero, size_t k) {
    std::string s;
    for (unsigned v = a; v <= b; ++v) {
        s += v < 10 ? (zero ? '0' : ' ') : static_cast<char>('0' + v / 10);
        s += static_cast<char>('0' + v % 10);
        s += blanks(k);
    }
    return s;
}

}  // namespace expect

namespace testsupport {

// Puts the cursor of a full-list run on row `row` of `section` (its first
// list entry), with `rows` rows in the section.
inline void place_cursor(uint16_t section, uint16_t row, uint16_t rows) {
    prepare_run(0);
    cursor().entry = run_entry(section);
    cursor().row = row;
    cursor().row_count = rows;
}

// The section ids of the full list, each once.
inline std::set<uint16_t> listed_ids() { return {full_list.begin(), full_list.end()}; }

}  // namespace testsupport
