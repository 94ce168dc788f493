// Texts and outline references placed into the line.
#pragma once

#include <cstdint>

#include "core/run_state.h"

inline constexpr uint16_t kNoContext = 0xFFFF;

// How a text goes into the line: whole (put_text), a value text of the item
// printer placed whole (the caller pads its column), cut and padded to a
// width (put_text_w), or with its outline reference in a width
// (put_text_ref_w, put_text_ref_after_w).
enum class TextPlacement : uint8_t { whole, value, column, label };

// For tests only (test_hooks().text_placement, core/run_state.h): called
// before a text is placed.
using TextPlacementHook = decltype(TestHooks::text_placement);

// While one exists, texts placed whole are value texts (print_item).
struct ValueTextScope {
    ValueTextScope() { ++detail::value_text_scopes; }
    ~ValueTextScope() { --detail::value_text_scopes; }
    ValueTextScope(const ValueTextScope&) = delete;
    ValueTextScope& operator=(const ValueTextScope&) = delete;
};

// Copies texte text n (up to its first 0 or 0xFF, at most 48 characters)
// to dst, at most limit characters; returns their count.
uint8_t fetch_text(uint16_t n, uint8_t* dst, uint8_t limit);
// Appends text n whole (at most 48 characters); returns its length.
uint8_t put_text(uint16_t n);
// Appends text n (at most 20 characters) cut and padded to w columns.
void put_text_w(uint16_t n, uint8_t w);
// Appends text n, a blank and its outline reference, in w columns together
// (the reference searched after text x for the _after forms).
void put_text_ref_w(uint16_t n, uint8_t w);
void put_text_ref_after_w(uint16_t n, uint16_t x, uint8_t w);
// Appends the outline reference of text n cut and padded to w columns.
void put_ref_w(uint16_t n, uint8_t w);
void put_ref_after_w(uint16_t n, uint16_t x, uint8_t w);
// Appends the outline reference of text n as it is.
void put_ref(uint16_t n);
void put_ref_after(uint16_t n, uint16_t x);
// Writes the outline reference of n (searched after x unless x is
// kNoContext) to dst, at most limit + 1 characters; returns its length.
uint8_t find_outline_ref(uint16_t n, uint16_t x, uint8_t* dst, uint8_t limit);
