// The catalogue of item formats: which format each item id is printed in,
// and the value-text tables of the items that print a text per value. R is
// always the read count of the item (the count that db_rddtb returns); the
// row index of the cursor is never called R.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <initializer_list>

namespace catalogue {

struct ValueText {
    uint16_t value;
    uint16_t text;
};

// Value texts appended whole: what a value that the row does not list prints,
// and which count n the item returns.
enum class Other : uint8_t {
    text,              // the fallback text; n = its count
    nothing_r,         // nothing, n = R
    nothing_zero,      // nothing, n = 0
    nothing_always_r,  // nothing; n = R also for the listed values
    text_always_r,     // the fallback text; n = R also for the listed values
};

struct ValueTextRow {
    std::initializer_list<uint16_t> items;
    std::initializer_list<ValueText> texts;
    Other other;
    uint16_t other_text = 0;
};

inline constexpr ValueTextRow kValueTexts[] = {
    {{25, 27, 28, 29, 50, 98, 99, 127, 202, 208, 226, 227, 261, 406, 569, 572, 575}, {{0, 619}}, Other::text, 618},
    {{105, 162, 221, 258, 266, 279, 313, 384, 388, 390, 403, 415}, {{0, 662}}, Other::text, 661},
    {{548}, {{0, 596}}, Other::text, 1313},
    {{225}, {{0, 800}, {1, 799}}, Other::text, 1663},
    {{92, 101, 175, 176, 177, 198, 199, 200, 215, 218, 233, 264, 270, 308, 383, 391, 400, 454, 459, 495, 536},
     {{0, 620}, {1, 621}},
     Other::nothing_r},
    {{91}, {{0, 726}, {1, 725}}, Other::nothing_r},
    {{196}, {{0, 730}, {1, 731}}, Other::nothing_r},
    {{223}, {{0, 783}, {1, 784}}, Other::nothing_r},
    {{224}, {{0, 785}, {1, 786}}, Other::nothing_r},
    {{228}, {{0, 862}, {1, 863}}, Other::nothing_r},
    {{249, 341}, {{0, 853}, {1, 854}}, Other::nothing_r},
    {{260}, {{0, 879}, {1, 930}}, Other::nothing_r},
    {{214}, {{0, 619}, {1, 753}, {2, 754}}, Other::nothing_r},
    {{222}, {{0, 771}, {1, 772}, {2, 773}}, Other::nothing_r},
    {{307}, {{0, 966}, {1, 967}, {2, 968}}, Other::nothing_r},
    {{21}, {{2, 746}, {4, 748}}, Other::nothing_r},
    {{80}, {{0, 1119}, {16, 1120}, {32, 1352}, {48, 1121}}, Other::nothing_r},
    {{312}, {{4, 980}, {8, 981}, {12, 982}, {16, 983}, {24, 1760}}, Other::nothing_r},
    {{452, 662, 663, 664}, {{1, 793}, {2, 1345}, {0xFFFF, 1146}}, Other::nothing_r},
    {{240},
     {{0, 662},
      {1, 606},
      {2, 822},
      {3, 823},
      {4, 824},
      {5, 825},
      {6, 826},
      {7, 827},
      {8, 839},
      {9, 840},
      {10, 841},
      {11, 842},
      {12, 843},
      {13, 844},
      {14, 603}},
     Other::nothing_r},
    {{128}, {{0, 726}, {1, 725}, {2, 642}}, Other::nothing_zero},
    {{131}, {{0, 656}, {1, 657}}, Other::nothing_zero},
    {{374}, {{1, 1063}, {2, 1061}, {3, 1064}}, Other::nothing_zero},
    {{375}, {{1, 1066}, {2, 1067}}, Other::nothing_zero},
    {{385}, {{115, 1422}, {116, 1423}}, Other::nothing_zero},
    {{412}, {{1, 1179}, {2, 1178}}, Other::nothing_zero},
    {{416}, {{0, 1146}, {1, 1148}, {2, 1147}, {3, 1149}}, Other::nothing_zero},
    {{458}, {{1, 627}, {2, 1315}}, Other::nothing_zero},
    {{476}, {{0, 642}, {2, 643}, {3, 751}, {4, 646}, {11, 645}, {12, 954}}, Other::nothing_zero},
    {{477}, {{17, 643}, {20, 645}, {21, 954}, {43, 643}}, Other::nothing_zero},
    {{217}, {{0, 761}, {1, 762}}, Other::nothing_always_r},
    {{236}, {{0, 858}, {1, 859}}, Other::nothing_always_r},
    {{245}, {{0, 874}, {1, 875}}, Other::nothing_always_r},
    {{668}, {{1, 662}}, Other::text_always_r, 661},
};

// Value texts cut and padded to a column width.
enum class WidthOther : uint8_t {
    nothing_r,     // nothing; n = R in every case
    blanks,        // w blanks; n = w in every case
    nothing_zero,  // nothing with n = 0; a listed value gives n = w
};

struct WidthTextRow {
    uint16_t item;
    uint8_t width;
    std::initializer_list<ValueText> texts;
    WidthOther other;
};

inline constexpr WidthTextRow kWidthTexts[] = {
    {10,
     20,
     {{0, 608},   {2, 611},   {3, 609},   {4, 614},   {5, 613},   {6, 610},   {7, 615},  {8, 612},  {9, 925},
      {10, 927},  {11, 929},  {12, 928},  {13, 926},  {14, 939},  {15, 957},  {16, 958}, {17, 959}, {18, 960},
      {19, 1488}, {20, 1489}, {21, 1528}, {22, 1675}, {23, 1676}, {24, 1674}, {25, 337}, {26, 338}},
     WidthOther::nothing_r},
    {171, 20, {{0, 1516}, {1, 630}, {2, 596}, {3, 651}, {4, 625}, {5, 1068}, {6, 1338}, {7, 1517}}, WidthOther::blanks},
    {141,
     23,
     {{1, 637}, {2, 638}, {3, 519}, {4, 517}, {5, 639}, {6, 508}, {8, 466}, {9, 640}, {10, 641}},
     WidthOther::blanks},
    {451, 20, {{1, 619}, {2, 1096}, {3, 1093}}, WidthOther::blanks},
    {351, 14, {{1, 980}, {2, 1240}, {3, 1241}, {4, 1242}, {5, 1243}, {6, 987}, {7, 1244}}, WidthOther::nothing_zero},
    {45, 20, {{0, 600}, {1, 601}}, WidthOther::nothing_r},
    {134, 20, {{0, 616}, {1, 617}}, WidthOther::nothing_r},
    {265, 19, {{0, 918}, {1, 919}, {0xFFFF, 620}}, WidthOther::nothing_r},
};

// Value texts inside the composite and index-dependent formats.
inline constexpr std::initializer_list<ValueText> kItem516Texts = {{1, 1430}, {2, 1431}, {255, 1146}};
inline constexpr std::initializer_list<ValueText> kItem24Texts = {{0, 878}};
inline constexpr std::initializer_list<ValueText> kItem512Texts = {{1, 1440}, {2, 906}, {3, 1438}};
inline constexpr std::initializer_list<ValueText> kItem660Texts = {{0, 1654}, {1, 1653}};
inline constexpr std::initializer_list<ValueText> kItem120b6Texts = {{1, 626}, {2, 627}, {255, 620}};
inline constexpr std::initializer_list<ValueText> kItem121b255Texts = {
    {0, 701}, {1, 700}, {2, 702}, {3, 1017}, {6, 1827}};
inline constexpr std::initializer_list<ValueText> kItem169b1Texts = {{0, 724}, {1, 721}, {3, 722}, {6, 652}, {9, 723}};
inline constexpr std::initializer_list<ValueText> kItem169b2Texts = {{6, 652}, {13, 653}};

// Small numbers.
enum class Small : uint8_t {
    plus1_blank,      // 0xFFFF: nothing, n = 0; else w0 + 1, leading blank; n = 2
    plus1_zero_dash,  // 0xFFFF: '-', n = 1; else w0 + 1, leading zero; n = 2
    zero_dash,        // 0xFFFF: '-', n = 1; else w0, leading zero; n = 2
    pair_zero_dash,   // 0xFFFF: '-', n = 1; else w0 and w1, leading zeros; n = 4
    zero_r,           // w0, leading zero; n = R
    unit_dash,        // 0xFFFF: '-'; else units digit of w0; n = 1
    unit_dash_one,    // 0xFFFF or 1: '-'; else units digit of w0; n = 1
    unit_plus1_dash,  // 0xFFFF: '-'; else units digit of w0 + 1; n = R
    hundreds,         // 0xFFFF: "----"; else w0 / 100 and w0 mod 100; n = R
    port_hundreds,    // port_number (w0) in four digits, "----" and n = 0 for none; n = 4
    decimal_byte,     // low byte of w0 in decimal; n = digits
    right3_plus1,     // 0xFFFF: nothing, n = 0; else w0 + 1 right-aligned in 3; n = digits
    hex_until_f,      // up to 3 hex digits of (w0 << 8 | w1), stopping before 'F'; n = R
    unit_text_char,   // units digit, 17 blanks, w1 text in 18, low byte of w2; n = R
};

struct SmallRow {
    std::initializer_list<uint16_t> items;
    Small format;
};

inline constexpr SmallRow kSmallNumbers[] = {
    {{94, 117, 118, 119, 342, 405}, Small::plus1_blank},
    {{344, 345}, Small::plus1_zero_dash},
    {{346, 418}, Small::zero_dash},
    {{352}, Small::pair_zero_dash},
    {{376, 394}, Small::zero_r},
    {{347, 348}, Small::unit_dash},
    {{353}, Small::unit_dash_one},
    {{229, 230, 231, 232, 244, 461}, Small::unit_plus1_dash},
    {{395, 396}, Small::hundreds},
    {{411}, Small::port_hundreds},
    {{144, 305, 306}, Small::decimal_byte},
    {{513}, Small::right3_plus1},
    {{515}, Small::hex_until_f},
    {{516, 517}, Small::unit_text_char},
};

// Every format of the catalogue.
enum class Format : uint8_t {
    unlisted,       // read, prints nothing, n = R
    value_text,     // kValueTexts
    width_text,     // kWidthTexts
    dial_string,    // word-packed dial string of at most R words
    dial_string4,   // item 96: at most 4 words
    dial_prefix,    // items 302, 304: prefix record of item 96, then the string
    name,           // one character per word
    name_digits,    // item 350: low bytes below 10 as digits
    call_number,    // "------" for none, n = 6
    call_number_r,  // item 659: n = R
    small_number,   // kSmallNumbers
    date,           // item 11
    time,           // item 15
    section_value,  // items 72, 250
    dial_key,       // item 83
    number_key,     // item 238
    fields57,       // items 4, 78
    item24,
    item512,
    item660,
    item669,
    item120,
    item121,
    item169,
    item212,
};

inline constexpr std::initializer_list<uint16_t> kDialStrings = {5,   6,   44,  106, 107, 125, 129, 161, 246, 247, 268,
                                                                 269, 389, 392, 404, 409, 417, 514, 556, 557, 1123};
inline constexpr std::initializer_list<uint16_t> kNames = {55, 73, 103, 108, 110, 145, 309, 310, 311, 349, 355};
inline constexpr std::initializer_list<uint16_t> kCallNumbers = {18,  19,  30,  31,  32,  115, 116, 143, 262, 398,
                                                                 399, 426, 453, 460, 488, 661, 665, 666, 667};

struct FormatRow {
    std::initializer_list<uint16_t> items;
    Format format;
};

// The formats that are not driven by a table of rows.
inline constexpr FormatRow kSingleFormats[] = {
    {kDialStrings, Format::dial_string},
    {{96}, Format::dial_string4},
    {{302, 304}, Format::dial_prefix},
    {kNames, Format::name},
    {{350}, Format::name_digits},
    {kCallNumbers, Format::call_number},
    {{659}, Format::call_number_r},
    {{11}, Format::date},
    {{15}, Format::time},
    {{72, 250}, Format::section_value},
    {{83}, Format::dial_key},
    {{238}, Format::number_key},
    {{4, 78}, Format::fields57},
    {{24}, Format::item24},
    {{512}, Format::item512},
    {{660}, Format::item660},
    {{669}, Format::item669},
    {{120}, Format::item120},
    {{121}, Format::item121},
    {{169}, Format::item169},
    {{212}, Format::item212},
};

// The ids that callers pass without a format of their own.
inline constexpr std::initializer_list<uint16_t> kUnlisted = {49, 393, 413, 414, 442, 443, 444, 445, 450, 539};

inline constexpr uint16_t kMaxItem = 1123;

struct Entry {
    Format format = Format::unlisted;
    uint8_t row = 0;  // row of kValueTexts, kWidthTexts or kSmallNumbers
    bool listed = false;
};

struct Lookup {
    std::array<Entry, kMaxItem + 1> entries{};
    bool valid = true;  // every id at most once, all within 0..kMaxItem
};

constexpr Lookup make_lookup() {
    Lookup l;
    auto add = [&l](uint16_t item, Format f, size_t row) {
        if (item > kMaxItem || l.entries[item].listed) {
            l.valid = false;
            return;
        }
        l.entries[item] = Entry{f, static_cast<uint8_t>(row), true};
    };
    size_t r = 0;
    for (const auto& row : kValueTexts) {
        for (uint16_t id : row.items) add(id, Format::value_text, r);
        ++r;
    }
    r = 0;
    for (const auto& row : kWidthTexts) add(row.item, Format::width_text, r++);
    r = 0;
    for (const auto& row : kSmallNumbers) {
        for (uint16_t id : row.items) add(id, Format::small_number, r);
        ++r;
    }
    for (const auto& row : kSingleFormats)
        for (uint16_t id : row.items) add(id, row.format, 0);
    for (uint16_t id : kUnlisted)
        if (id > kMaxItem || l.entries[id].listed) l.valid = false;
    return l;
}

inline constexpr Lookup kLookup = make_lookup();
static_assert(kLookup.valid, "an item id is listed twice in the catalogue");

// The catalogue entry of an item id (Unlisted for ids without a format).
constexpr Entry entry_of(uint16_t item) { return item <= kMaxItem ? kLookup.entries[item] : Entry{}; }

}  // namespace catalogue
