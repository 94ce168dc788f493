// The section lists (full and short), the context flags and row counts by
// section id, and the cursor that walks the list: the first row and row
// count of each section, and the step to the next row or section.
#include "engine/sections.h"

#include <array>
#include <utility>

#include "dbif/dbif.h"
#include "text/text_tables.h"

namespace {

// The full list as inclusive ranges of section ids, in list order.
constexpr std::pair<uint16_t, uint16_t> kFullListRanges[] = {
    {0, 182},   {188, 232}, {234, 234}, {233, 233}, {234, 234}, {235, 270}, {280, 286},
    {290, 292}, {297, 297}, {298, 298}, {300, 302}, {299, 299}, {303, 374},
};

// Writes the ranges one after the other, so list order is range order, not id order: {234, 234},
// {233, 233}, {234, 234} gives 234, 233, 234, and section 234 runs twice. The range lengths must
// add up to kFullListSize. One id too many fails to compile, but one too few leaves a trailing 0,
// which would run section 0 again at the end.
constexpr auto make_full_list() {
    std::array<uint16_t, kFullListSize> list{};
    size_t k = 0;
    for (auto [from, to] : kFullListRanges)
        for (unsigned id = from; id <= to; ++id) list[k++] = static_cast<uint16_t>(id);
    return list;
}


// The context sections (heading flag 1) of the full list.
constexpr uint16_t kContextIds[] = {
    6,   7,   9,   10,  14,  15,  17,  18,  20,  21,  24,  25,  28,  29,  31,  32,  34,  35,  37,  38,  40,  41,  43,
    44,  46,  47,  49,  51,  53,  55,  57,  59,  61,  63,  65,  67,  69,  71,  73,  75,  81,  82,  92,  93,  95,  96,
    98,  99,  101, 102, 104, 105, 108, 109, 111, 113, 116, 117, 119, 120, 123, 124, 126, 127, 129, 130, 136, 137, 139,
    141, 142, 144, 145, 148, 149, 151, 152, 154, 156, 157, 164, 165, 167, 171, 172, 174, 175, 177, 179, 181, 188, 189,
    191, 192, 194, 195, 197, 198, 203, 208, 212, 218, 229, 245, 246, 248, 250, 254, 255, 257, 258, 260, 262, 263, 265,
    266, 268, 269, 284, 285, 290, 291, 299, 300, 305, 307, 309, 311, 312, 314, 315, 318, 319, 325, 327, 329, 331, 333,
    335, 341, 342, 348, 349, 351, 353, 355, 357, 359, 361, 363, 365, 367, 368, 370, 371,
};

constexpr auto make_flags() {
    std::array<uint32_t, kSectionIdCount> flags{};
    for (uint16_t id : kContextIds) flags[id] = 1;
    return flags;
}

constexpr auto kContextFlags = make_flags();

}  // namespace

// The extern declaration in the header gives this constant external linkage; without it, a
// constexpr at namespace scope would be local to this file.
constexpr std::array<uint16_t, kFullListSize> full_list = make_full_list();

constexpr std::array<uint16_t, kShortListSize> short_list = {
    0,  6,  7,  8,  9,  10, 11,  12,  17,  18,  19,  20,  21,  22,  23,  27,  28,  29,  30,
    34, 35, 36, 43, 44, 45, 141, 142, 147, 156, 157, 158, 234, 337, 370, 371, 372, 374,
};

namespace {

// The short list's own context flags, in list order: each is the flag of the
// entry's section id.
constexpr std::array<uint32_t, kShortListSize> kShortFlags = {
    0, 1, 1, 0, 1, 1, 0, 0, 1, 1, 0, 1, 1, 0, 0, 0, 1, 1, 0, 1, 1, 0, 1, 1, 0, 1, 1, 0, 1, 1, 0, 0, 0, 1, 1, 0, 0,
};

constexpr bool short_flags_match() {
    for (size_t i = 0; i < kShortListSize; ++i)
        if (kShortFlags[i] != kContextFlags[short_list[i]]) return false;
    return true;
}
static_assert(short_flags_match(), "short-list flags must be the flags of their ids");


// ids only refers to its numbers. They last because kRowCounts is static; a RowCount built in a
// function must not outlive its list.
struct RowCount {
    uint16_t rows;
    std::initializer_list<uint16_t> ids;
};

// Rows of a section when it starts; sections not listed have 1 row.
constexpr RowCount kRowCounts[] = {
    // rows, section ids
    {2, {17, 49, 51, 93, 139, 154, 229, 327, 329, 351, 353, 357, 359, 361, 363, 365}},
    {3, {326, 332}},
    {4, {173, 256, 259, 270}},
    {5, {56, 58, 60, 62, 64, 68, 70, 72, 74, 76, 230}},
    {6, {143, 153, 155, 302}},
    {7, {352, 354}},
    {10, {158}},
    {16, {8, 11, 26, 128, 131, 138, 140, 166, 168, 176, 190, 249, 251}},
    {25, {66}},
    {27, {292}},
    {50, {54}},
    {100, {336}},
    {250, {372}},
    {254, {350, 358, 360, 362, 364, 366}},
    {500, {16, 30, 33, 36, 39, 42, 45, 48, 50, 52, 83, 103, 106, 110, 112, 114, 146, 261, 334, 356}},
    {514, {369}},
    {800, {84, 97, 107, 115}},
    {1000, {19, 22}},
    {1600, {94}},
    {2701, {100, 118, 125, 150, 178, 180, 182, 193, 247, 267, 286, 343}},
};

// Sections 121, 196 and 199 have 1 row, or 120 when item 577 (3) is set.
constexpr uint16_t kItem577Sections[] = {121, 196, 199};

constexpr auto make_row_counts() {
    std::array<uint16_t, kSectionIdCount> rows{};
    rows.fill(1);  // also for 262-264 and 305-321, which have no count of their own
    for (const auto& rc : kRowCounts)
        for (uint16_t id : rc.ids) rows[id] = rc.rows;
    return rows;
}

// The value is the end of the row numbers, not always how many rows run: section 100 has 2701 and
// starts at row 100, so it runs rows 100 to 2700.
constexpr auto kRowCountById = make_row_counts();

// Sections whose first row is not 0 (169 and 170 start at the country code).
constexpr uint16_t kFirstRow100[] = {100, 118, 125, 150, 178, 180, 182, 193, 247, 267, 286, 343};
// Their row count stays 1, so advance_cursor leaves them after a single row, whose number is the
// country code.
constexpr uint16_t kFirstRowCountry[] = {169, 170};
// With a row count of 27, this section runs rows 2 to 26.
constexpr uint16_t kFirstRow2 = 292;

template <size_t N>
constexpr bool contains(const uint16_t (&ids)[N], uint16_t id) {
    for (uint16_t x : ids)
        if (x == id) return true;
    return false;
}

}  // namespace


const uint16_t* run_list() { return run().list; }
uint16_t run_list_size() { return run().list_size; }

bool is_context_section(uint16_t id) { return id < kSectionIdCount && kContextFlags[id] != 0; }

bool set_test_section_list(const uint16_t* ids, size_t size) {
    // Cleared before the checks, so a refused list also removes the one set earlier.
    std::vector<uint16_t>& list = test_hooks().section_list;
    list.clear();
    if (ids == nullptr || size < 2 || size > kFullListSize || ids[0] != 0) return false;
    for (size_t i = 0; i < size; ++i)
        if (ids[i] >= kSectionIdCount) return false;
    list.assign(ids, ids + size);
    return true;
}

void prepare_run(int32_t mode) {
    RunState& r = run();
    if (const std::vector<uint16_t>& test_list = test_hooks().section_list; !test_list.empty()) {
        // The run points into the vector and holds no copy. Changing the test list during a run
        // would leave this pointer stale, so call prepare_run again after each change.
        r.list = test_list.data();
        r.list_size = static_cast<uint16_t>(test_list.size());
    } else if (mode == 1) {
        r.list = short_list.data();
        r.list_size = kShortListSize;
    } else {
        r.list = full_list.data();
        r.list_size = kFullListSize;
    }
    init_text_tables();
    // Needs r.engine to be set already. set_row_range is not called here, so the first entry
    // starts with the default values of SectionCursor.
    r.engine->cursor = SectionCursor{};
}

void set_row_range() {
    EngineState& e = engine();
    SectionCursor& c = e.cursor;
    const uint16_t s = current_section();
    c.row_count = s < kSectionIdCount ? kRowCountById[s] : 1;
    // Happens only when the section starts, since advance_cursor does not come here between rows;
    // the index therefore carries over from row to row.
    if (s == 19) e.search_index = 0;
    if (contains(kItem577Sections, s)) {
        c.row_count = 1;
        // Read anew at each start of such a section, so the count follows the database being
        // printed.
        if (item577_word(3) != 0) c.row_count = 120;
    }
    if (contains(kFirstRow100, s))
        c.row = 100;
    else if (contains(kFirstRowCountry, s))
        c.row = static_cast<uint16_t>(db_rddtb_country_code() & 0xFF);
    else if (s == kFirstRow2)
        c.row = 2;
    else
        c.row = 0;
}

bool advance_cursor() {
    SectionCursor& c = cursor();
    // With a row count of 1 the limit is 0 and the section ends after its first row. A count of 0
    // would wrap to 65535, so every count in the table must be at least 1.
    if (c.row < static_cast<uint16_t>(c.row_count - 1)) {
        ++c.row;
        return true;
    }
    // Adding before comparing also covers a list size of 0, where size - 1 would not work as a
    // limit.
    if (c.entry + 1u >= run_list_size()) return false;
    ++c.entry;
    // Must follow the step to the new entry, because it looks up the section at the cursor.
    set_row_range();
    return true;
}

uint16_t item577_word(uint16_t a) {
    uint8_t buf[8];
    int r = db_rddtb(577, a, kNoIndex, buf, sizeof buf);
    // Only the low byte of the result tells whether the item was found.
    if ((r & 0xFF) == 0) return 0;
    // Low byte first: the bytes 0x34, 0x12 give 0x1234.
    return static_cast<uint16_t>(buf[0] | buf[1] << 8);
}
