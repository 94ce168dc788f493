// The row dispatch: one table entry per section id says what a row does
// after its heading (an item, a fixed line, or a row printer) and one whether
// an empty line closes it; build_row runs both, and moves the cursor to the
// row a row printer ended on.
#include "engine/dispatch.h"

#include <algorithm>
#include <array>
#include <functional>
#include <initializer_list>

#include "dbif/dbif.h"
#include "engine/dispatch_table.h"
#include "engine/headings.h"
#include "engine/sections.h"
#include "items/formatters.h"
#include "items/item_printer.h"
#include "items/row_printers.h"
#include "core/line.h"

namespace {

// What a row does after its heading.
enum class Act : uint8_t {
    unlisted,        // id without an entry: nothing
    none,            // the heading is the whole row
    eol,             // an empty line follows the heading
    item,            // print_item (item) with both indexes none
    item_row,        // print_item (item, row)
    item_index,      // print_item (item, arg)
    first_line,      // section 0: 3 blanks, item 11, 3 blanks, item 15, CR LF
    item_eol,        // print_item (item), CR LF
    eol_if_577,      // CR LF when item577_word (arg) is nonzero
    device_count,    // count_active_devices in decimal
    printer,         // a row printer
    printer_if_577,  // a row printer when item577_word (arg) is nonzero
    physical_port,   // print_physical_port_row (item)
};

struct Action {
    Act kind = Act::unlisted;
    uint16_t item = 0;
    uint16_t arg = 0;
    RowPrinter printer = nullptr;
};

struct ActionGroup {
    Action action;
    std::initializer_list<uint16_t> ids;
};

constexpr Action act(Act k) { return {k, 0, 0, nullptr}; }
constexpr Action row_printer(RowPrinter p) { return {Act::printer, 0, 0, p}; }

// Sections whose action is the same for every id named.
constexpr ActionGroup kActionGroups[] = {
    // action, section ids
    {act(Act::none),
     {6,   9,   14,  17,  20,  24,  28,  31,  34,  37,  40,  43,  46,  81,  93,  95,  98,  101, 104, 108,
      111, 116, 120, 123, 126, 129, 136, 141, 144, 148, 151, 152, 156, 164, 171, 174, 188, 192, 195, 198,
      203, 208, 212, 218, 245, 254, 257, 262, 263, 264, 265, 268, 284, 290, 300, 305, 306, 307, 308, 309,
      310, 311, 312, 313, 314, 315, 316, 317, 318, 319, 320, 321, 341, 348, 349, 367, 368, 370, 374}},
    {act(Act::eol),
     {7,   10,  15,  18,  21,  25,  29,  32,  35,  38,  41,  44,  47,  49,  51,  53,  55,  57,  59,  61,  63,
      65,  67,  69,  71,  73,  75,  82,  92,  96,  99,  102, 105, 109, 113, 117, 124, 127, 130, 137, 139, 142,
      145, 149, 154, 157, 165, 167, 172, 175, 177, 179, 181, 189, 191, 194, 229, 246, 248, 250, 255, 258, 260,
      266, 269, 285, 291, 301, 325, 327, 329, 331, 333, 335, 342, 351, 353, 355, 357, 359, 361, 363, 365, 371}},
    {act(Act::first_line), {0}},
    {{Act::item_eol, 385, 0, nullptr}, {324}},
    {{Act::eol_if_577, 0, 2, nullptr}, {119}},
    {{Act::eol_if_577, 0, 3, nullptr}, {197}},
    {act(Act::device_count), {77}},
    {row_printer(print_table_row), {8, 11, 26, 128, 131, 138, 166, 168, 190, 249, 251}},
    {row_printer(print_short_table_row), {256, 259}},
    {row_printer(print_subvalue_row), {103, 110}},
    {row_printer(print_upper_entry_row), {84, 94, 97}},
    {row_printer(print_item_group_row), {270}},
    {row_printer(print_numbered_list_row), {350, 352, 354, 358, 360, 362, 364, 366, 369}},
    {row_printer(print_block_row), {372, 373}},
    {row_printer(print_entry_row), {16, 30, 33, 39, 42, 45, 48, 50, 52, 83, 106, 107, 114, 115, 146, 261, 334, 356}},
    {row_printer(print_assigned_entry_row), {36}},
    {row_printer(print_port_row), {100, 118, 125, 150, 247, 267, 286, 343}},
    {row_printer(print_listed_port_row), {193, 196}},
    {{Act::printer_if_577, 0, 2, print_listed_port_row}, {121}},
    {{Act::printer_if_577, 0, 3, print_listed_port_row}, {199}},
    {{Act::physical_port, 476, 0, nullptr}, {178}},
    {{Act::physical_port, 477, 0, nullptr}, {180}},
    {row_printer(print_port_entry_row), {182}},
    {row_printer(print_board_row), {292}},
    {row_printer(print_counted_item_row), {143, 173, 176, 230}},
    {row_printer(print_counted_values_row), {140, 155}},
    {row_printer(print_dashed_pair_row), {158}},
    {row_printer(print_labelled_item_row), {222, 223, 226, 227, 228}},
    {row_printer(print_text_item_row), {326}},
    {row_printer(print_text_number_row), {332}},
    {row_printer(print_colon_row), {336}},
    {row_printer(print_masked_row), {302}},
    {row_printer(print_search_row), {19}},
    {row_printer(print_present_entry_row), {22}},
    {row_printer(print_paired_entry_row), {54, 56, 58, 60, 62, 64, 66, 68, 70, 72, 74, 76}},
};

struct SectionItem {
    uint16_t section;
    uint16_t item;
};

// Single values: section:item, both indexes none.
constexpr SectionItem kItemSections[] = {
    {1, 196},   {2, 101},   {3, 200},   {4, 198},   {5, 495},   {12, 73},   {13, 199},  {23, 374},  {27, 376},
    {78, 240},  {79, 249},  {80, 659},  {85, 32},   {86, 31},   {87, 92},   {88, 175},  {89, 176},  {90, 177},
    {91, 264},  {122, 25},  {132, 302}, {133, 304}, {134, 306}, {135, 305}, {147, 394}, {159, 208}, {160, 222},
    {161, 223}, {162, 224}, {163, 29},  {200, 214}, {201, 202}, {205, 229}, {206, 453}, {207, 661}, {210, 230},
    {211, 665}, {214, 231}, {215, 666}, {216, 232}, {217, 244}, {220, 461}, {221, 667}, {224, 225}, {225, 383},
    {231, 398}, {232, 399}, {233, 308}, {234, 400}, {235, 80},  {236, 488}, {237, 403}, {238, 459}, {239, 261},
    {240, 548}, {241, 569}, {242, 668}, {252, 161}, {253, 404}, {282, 406}, {283, 28},  {297, 268}, {298, 269},
    {299, 270}, {303, 556}, {304, 557}, {322, 411}, {323, 412}, {328, 516}, {330, 517}, {337, 413}, {338, 414},
    {339, 415}, {340, 313}, {344, 417}, {345, 458}, {346, 27},  {347, 341},
};

// Single values indexed by the row: section:item, first index row.
constexpr SectionItem kRowItemSections[] = {
    {112, 660}, {153, 669}, {169, 107}, {170, 106}, {202, 21}, {204, 452}, {209, 662}, {213, 663}, {219, 664},
};

struct SectionItemIndex {
    uint16_t section;
    uint16_t item;
    uint16_t index;
};

// Single values with a fixed first index: section:item(index).
constexpr SectionItemIndex kIndexedItemSections[] = {
    {243, 44, 0},
    {244, 44, 1},
    {280, 212, 0},
    {281, 212, 1},
};

// The extra CR LF in front of a row's final line ending.
enum class Close : uint8_t {
    never,
    always,
    last_row,         // when row = row count - 1
    last_row_if_577,  // when item577_word (arg) is nonzero and row = row count - 1
};

struct CloseRule {
    Close rule;
    uint16_t arg;
    std::initializer_list<uint16_t> ids;
};

constexpr CloseRule kCloseRules[] = {
    // rule, item 577 index, section ids
    {Close::always, 0, {0,   5,   13,  23,  27,  79,  91,  122, 135, 147, 162, 163,
                        170, 201, 228, 244, 253, 299, 303, 304, 340, 345, 349}},
    {Close::last_row, 0, {8,   11,  16,  19,  22,  26,  30,  33,  36,  39,  42,  45,  48,  50,  52,  54,
                          56,  58,  60,  62,  64,  66,  68,  70,  72,  74,  76,  80,  83,  84,  93,  94,
                          97,  100, 103, 107, 110, 112, 115, 118, 125, 128, 131, 138, 140, 143, 146, 150,
                          153, 155, 158, 166, 168, 173, 176, 178, 180, 182, 190, 193, 196, 221, 224, 230,
                          239, 240, 241, 242, 247, 249, 251, 256, 259, 261, 267, 270, 286, 292, 302, 326,
                          328, 330, 332, 334, 336, 343, 350, 352, 354, 356, 358, 360, 362, 364, 366, 372}},
    {Close::last_row_if_577, 2, {121}},
    {Close::last_row_if_577, 3, {199}},
};

struct Closing {
    Close rule = Close::never;
    uint16_t arg = 0;
};

struct Tables {
    std::array<Action, kSectionIdCount> action{};
    std::array<uint8_t, kSectionIdCount> action_entries{};
    std::array<Closing, kSectionIdCount> closing{};
    std::array<uint8_t, kSectionIdCount> closing_entries{};
};

constexpr Tables make_tables() {
    Tables t;
    auto name = [&t](uint16_t id, const Action& a) {
        if (id >= kSectionIdCount) return;
        t.action[id] = a;
        ++t.action_entries[id];
    };
    for (const auto& g : kActionGroups)
        for (uint16_t id : g.ids) name(id, g.action);
    for (const auto& e : kItemSections) name(e.section, {Act::item, e.item, 0, nullptr});
    for (const auto& e : kRowItemSections) name(e.section, {Act::item_row, e.item, 0, nullptr});
    for (const auto& e : kIndexedItemSections) name(e.section, {Act::item_index, e.item, e.index, nullptr});
    for (const auto& r : kCloseRules)
        for (uint16_t id : r.ids) {
            if (id >= kSectionIdCount) continue;
            t.closing[id] = {r.rule, r.arg};
            ++t.closing_entries[id];
        }
    return t;
}

constexpr Tables kTables = make_tables();

bool at_last_row() { return cursor().row == static_cast<uint16_t>(cursor().row_count - 1); }

// The row the cursor stands on, for a row printer. The search index is the
// engine's own, so that print_search_row's count lasts from row to row.
[[gnu::always_inline]] inline RowContext row_context() {
    return {current_section(), cursor().row, cursor().row_count, engine().search_index};
}

// Section 77: the number of active devices, digits only.
void put_device_count() { put_decimal(count_active_devices()); }

void perform(const Action& a) {
    switch (a.kind) {
        case Act::unlisted:
        case Act::none: break;
        case Act::eol: put_eol(); break;
        case Act::item: print_item(a.item, kNoIndex, kNoIndex); break;
        case Act::item_row: print_item(a.item, cursor().row, kNoIndex); break;
        case Act::item_index: print_item(a.item, a.arg, kNoIndex); break;
        case Act::first_line:
            put_blanks(3);
            print_item(11, kNoIndex, kNoIndex);
            put_blanks(3);
            print_item(15, kNoIndex, kNoIndex);
            put_eol();
            break;
        case Act::item_eol:
            print_item(a.item, kNoIndex, kNoIndex);
            put_eol();
            break;
        case Act::eol_if_577:
            if (item577_word(a.arg) != 0) put_eol();
            break;
        case Act::device_count: put_device_count(); break;
        case Act::printer: cursor().row = a.printer(row_context()); break;
        case Act::printer_if_577:
            if (item577_word(a.arg) != 0) cursor().row = a.printer(row_context());
            break;
        case Act::physical_port: cursor().row = print_physical_port_row(row_context(), a.item); break;
    }
}

bool closes_with_empty_line(const Closing& c) {
    switch (c.rule) {
        case Close::never: return false;
        case Close::always: return true;
        case Close::last_row: return at_last_row();
        case Close::last_row_if_577: return item577_word(c.arg) != 0 && at_last_row();
    }
    return false;
}

}  // namespace

void build_row() {
    const uint16_t s = current_section();
    // Section 0 follows the CR LF that start_report has put into the line.
    if (s != 0) clear_line();
    if (has_row_heading(s)) print_row_heading();
    if (s >= kSectionIdCount) {
        put_eol();
        return;
    }
    perform(kTables.action[s]);
    // The closing rule judges the row index as the action has left it.
    if (closes_with_empty_line(kTables.closing[s])) put_eol();
    put_eol();
}

void run_row_printer(const std::function<uint16_t(const RowContext&)>& printer) {
    cursor().row = printer(row_context());
}

unsigned dispatch_action_entries(uint16_t s) { return s < kSectionIdCount ? kTables.action_entries[s] : 0; }

unsigned dispatch_closing_entries(uint16_t s) { return s < kSectionIdCount ? kTables.closing_entries[s] : 0; }

unsigned dispatch_action_ids() {
    unsigned n = 0;
    for (uint8_t e : kTables.action_entries)
        if (e != 0) ++n;
    return n;
}
