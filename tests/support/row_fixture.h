// Helpers for the row printer tests: placing the cursor in a section,
// walking a section as the engine does, and the text of single items.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "engine/dispatch.h"
#include "engine/sections.h"
#include "items/formatters.h"
#include "items/item_printer.h"
#include "core/line.h"
#include "support/testdb.h"
#include "text/primitives.h"
#include "text/text_tables.h"

namespace rowtest {

inline constexpr uint16_t N = 0xFFFF;

// Puts the cursor on the first entry of section s in the full list and
// starts the section (row count and first row); row overrides the first row.
inline void place(uint16_t s, int row = -1) {
    prepare_run(0);
    cursor().entry = testsupport::run_entry(s);
    set_row_range();
    if (row >= 0) cursor().row = static_cast<uint16_t>(row);
    clear_line();
}

// The line that printer appends for the current row.
using testsupport::line_of;

// A row printer, or a lambda that calls one with more arguments.
using RowFn = std::function<uint16_t(const RowContext&)>;

// The line of section s at row r.
inline std::string row_line(uint16_t s, uint16_t r, const RowFn& printer) {
    place(s, r);
    return line_of([&] { run_row_printer(printer); });
}

struct Printed {
    uint16_t row;  // the row index after the printer ran
    std::string line;
};

// Runs section s from its first row as the engine does: one call per row,
// the row index advanced after each row until it is on or past the last.
inline std::vector<Printed> walk(uint16_t s, const RowFn& printer) {
    place(s);
    std::vector<Printed> out;
    for (int guard = 0; guard < 70000; ++guard) {
        std::string line = line_of([&] { run_row_printer(printer); });
        out.push_back({cursor().row, line});
        if (cursor().row >= static_cast<uint16_t>(cursor().row_count - 1)) break;
        ++cursor().row;
    }
    return out;
}

// The non-empty lines of a walk.
inline std::vector<std::string> printed_lines(const std::vector<Printed>& rows) {
    std::vector<std::string> v;
    for (const auto& p : rows)
        if (!p.line.empty()) v.push_back(p.line);
    return v;
}

// What print_item appends for item (a, b), and its count.
inline std::string item_text(uint16_t item, uint16_t a = N, uint16_t b = N, uint8_t* n = nullptr) {
    init_text_tables();  // the texts of the selected database's language
    uint8_t k = 0;
    std::string s = line_of([&] { k = print_item(item, a, b); });
    if (n) *n = k;
    return s;
}

inline uint8_t item_count(uint16_t item, uint16_t a = N, uint16_t b = N) {
    uint8_t n = 0;
    item_text(item, a, b, &n);
    return n;
}

// The texte text t as put_text appends it.
inline std::string text_of(uint16_t t) {
    init_text_tables();
    return line_of([t] { put_text(t); });
}

inline std::string text_w(uint16_t t, uint8_t w) {
    init_text_tables();
    return line_of([t, w] { put_text_w(t, w); });
}

inline std::string blanks(size_t n) { return std::string(n, ' '); }
inline std::string dashes(size_t n) { return std::string(n, '-'); }
// s followed by blanks up to w characters (none when s is wider).
inline std::string padded(const std::string& s, size_t w) { return s + blanks(s.size() < w ? w - s.size() : 0); }

// A word-packed dial string record: two digits per word, then the end code.
inline std::vector<uint16_t> dial(const std::string& digits) {
    std::vector<uint16_t> w;
    for (size_t i = 0; i < digits.size(); i += 2) {
        uint16_t hi = static_cast<uint16_t>(digits[i] - '0');
        uint16_t lo = i + 1 < digits.size() ? static_cast<uint16_t>(digits[i + 1] - '0') : 15;
        w.push_back(static_cast<uint16_t>(hi << 4 | lo));
    }
    if (digits.size() % 2 == 0) w.push_back(0xFF);
    return w;
}

// A name record: one character per word.
inline std::vector<uint16_t> name(const std::string& s) {
    std::vector<uint16_t> w;
    for (char c : s) w.push_back(static_cast<uint8_t>(c));
    return w;
}

}  // namespace rowtest
