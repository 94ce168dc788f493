// Places the heading texts of the current row's section into the line.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "engine/sections.h"
#include "text/primitives.h"

// Appends the heading texts of the current row's section (none for an id
// without a heading).
void print_row_heading();

namespace heading_detail {
// By section id: whether the section has a heading at all.
extern const std::array<bool, kSectionIdCount> kHeaded;
}  // namespace heading_detail

// False for a section whose rows print_row_heading leaves as they are: most
// rows, which the row dispatch then spares the call.
inline bool has_row_heading(uint16_t s) { return s < kSectionIdCount && heading_detail::kHeaded[s]; }

// One text that a heading prints: the section, the texte number, its
// placement (whole, column or label: a heading places no value texts) and
// the width of a column or label (0 for a whole text).
struct HeadingText {
    uint16_t section;
    uint16_t text;
    TextPlacement place;
    uint8_t width;
};

// Every text that the heading tables print, section by section in table
// order (a heading of several sections once per section). Outline
// references print no text of their own and are not listed.
std::vector<HeadingText> heading_texts();

// Every texte text number that the headings print, ascending and without
// repeats; includes the two texts that enclose every outline reference.
std::vector<uint16_t> heading_text_numbers();


// The texte texts that name section s in an overview of a report, at most
// cap of them into out; returns how many (0: the section has no name).
size_t section_name_texts(uint16_t s, uint16_t* out, size_t cap);
