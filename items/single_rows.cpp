// Single-line rows of a fixed shape: a row number and an item, a row number
// and sub-values, a label and a value, a masked column.
#include <iterator>

#include "items/row_printers.h"
#include "items/row_support.h"
#include "text/primitives.h"

namespace {

constexpr uint16_t N = kNoIndex;

enum class NumberForm : uint8_t { one_digit, two_digits, leading_blank };

// The number of row r (r + 1) in form.
void put_row_in_form(NumberForm form, uint16_t r) {
    const uint32_t v = r + 1u;
    switch (form) {
        case NumberForm::one_digit: rows::put_last_digit(v); break;
        case NumberForm::two_digits: rows::put_row_number(v, true); break;
        case NumberForm::leading_blank: rows::put_row_number(v, false); break;
    }
}

struct CountedItem {
    uint16_t section;
    NumberForm form;
    uint8_t blanks;
    uint16_t item;
};

// A row number, blanks and the item of the row.
constexpr CountedItem kCountedItems[] = {
    // section, number form, blanks, item
    {230, NumberForm::one_digit, 3, 262},
    {143, NumberForm::one_digit, 11, 392},
    {173, NumberForm::one_digit, 19, 395},
    {176, NumberForm::two_digits, 18, 396},
};

struct CountedValues {
    uint16_t section;
    NumberForm form;
    uint8_t blanks;
    uint16_t item;
    uint8_t values;
    uint8_t width;
};

// A row number, blanks and the sub-values 0 .. values - 1 of the row, each
// padded to width.
constexpr CountedValues kCountedValues[] = {
    // section, number form, blanks, item, values, width
    {140, NumberForm::two_digits, 5, 19, 4, 7},
    {155, NumberForm::one_digit, 17, 454, 6, 9},
};

struct LabelledItem {
    uint16_t section;
    uint16_t text;
    uint16_t item;
};

// A label text, a blank and a single value.
constexpr LabelledItem kLabelledItems[] = {
    // {section, label text, item} ...
    {222, 760, 217}, {223, 857, 236}, {226, 801, 226}, {227, 801, 227}, {228, 873, 245},
};

// Section 326, by row: the label and the first index of item 515.
struct TextItem {
    uint16_t text;
    uint16_t index;
};

constexpr TextItem kTextItems[] = {
    // label text, first index
    {1425, 1},
    {1437, 0},
    {1426, 2},
};

template <typename T, size_t K>
const T* find_section(const T (&table)[K], uint16_t s) {
    for (const T& t : table)
        if (t.section == s) return &t;
    return nullptr;
}

void counted_item_row(NumberForm form, uint8_t blanks, uint16_t item, uint16_t r) {
    put_row_in_form(form, r);
    put_blanks(blanks);
    print_item(item, r, N);
}

void counted_values_row(NumberForm form, uint8_t blanks, uint16_t item, uint8_t values, uint8_t width, uint16_t r) {
    put_row_in_form(form, r);
    put_blanks(blanks);
    for (uint16_t s = 0; s < values; ++s) rows::item_padded(item, r, s, width);
}

void labelled_item_row(uint16_t text, uint16_t item) {
    put_text(text);
    put_blanks(1);
    print_item(item, N, N);
}

}  // namespace

uint16_t print_counted_item_row(const RowContext& ctx) {
    if (const CountedItem* c = find_section(kCountedItems, ctx.section))
        counted_item_row(c->form, c->blanks, c->item, ctx.row);
    return ctx.row;
}

uint16_t print_counted_values_row(const RowContext& ctx) {
    if (const CountedValues* c = find_section(kCountedValues, ctx.section))
        counted_values_row(c->form, c->blanks, c->item, c->values, c->width, ctx.row);
    return ctx.row;
}

// Section 158: an absent item 110 is 24 dashes without the blank of the
// padded column, so the second column then starts one character earlier.
uint16_t print_dashed_pair_row(const RowContext& ctx) {
    const uint16_t r = ctx.row;
    put_row_in_form(NumberForm::two_digits, r);
    put_blanks(2);
    const uint8_t n = print_item(110, r, N);
    if (n != 0)
        put_pad(25, n);
    else
        rows::put_dashes(24);
    if (print_item(108, r, N) == 0) rows::put_dashes(24);
    return r;
}

uint16_t print_labelled_item_row(const RowContext& ctx) {
    if (const LabelledItem* l = find_section(kLabelledItems, ctx.section)) labelled_item_row(l->text, l->item);
    return ctx.row;
}

uint16_t print_text_item_row(const RowContext& ctx) {
    const uint16_t r = ctx.row;
    if (r >= std::size(kTextItems)) return r;
    put_text_w(kTextItems[r].text, 20);
    print_item(515, kTextItems[r].index, N);
    return r;
}

uint16_t print_text_number_row(const RowContext& ctx) {
    put_text_w(1439, 13);
    put_row_in_form(NumberForm::leading_blank, ctx.row);
    put_blanks(5);
    print_item(512, N, N);
    return ctx.row;
}

uint16_t print_colon_row(const RowContext& ctx) {
    put_text(1232);
    put_blanks(1);
    rows::put_decimal_right(ctx.row + 1u, 3);
    put_char(':');
    put_char(' ');
    print_item(514, ctx.row, N);
    return ctx.row;
}

// Section 302: the six asterisks stand for every row, whatever the database
// holds.
uint16_t print_masked_row(const RowContext& ctx) {
    const uint16_t r = ctx.row;
    put_row_in_form(NumberForm::leading_blank, r);
    put_blanks(2);
    rows::item_padded(409, r, N, 40);
    for (int i = 0; i < 6; ++i) put_char('*');
    put_blanks(2);
    print_item(536, r, N);
    return r;
}
