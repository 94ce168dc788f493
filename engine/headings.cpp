// The section headings: the texts that a section's rows begin with (a label
// with its outline reference, the column titles of a table and the
// reference line under them, and the other headings), as tables keyed by
// section id and compiled into one index at build time.
#include "engine/headings.h"

#include <algorithm>
#include <array>
#include <initializer_list>

#include "engine/heading_table.h"
#include "engine/sections.h"
#include "core/line.h"
#include "text/primitives.h"

namespace {

// The column titles that most tables and headings begin with (texte numbers).
constexpr uint16_t kNumberTitle = 559;     // "Number"
constexpr uint16_t kNoTitle = 566;         // "No."
constexpr uint16_t kShortNoTitle = 569;    // "No"
constexpr uint16_t kEntryTitle = 570;      // "Entry"
constexpr uint16_t kPortTitle = 1300;      // "Port"
constexpr uint16_t kPositionTitle = 1259;  // "Pos."

// Label lines: the label with its outline reference in 40 columns, then the
// row's value. section:text.
struct Label {
    uint16_t section;
    uint16_t text;
};

// Read by both print_slot_heading and heading_texts, so the width printed and the width reported
// for a label stay the same.
constexpr uint8_t kLabelWidth = 40;

// The order of the entries is free, since make_index files each one under its section id. A
// section belongs in one entry: a second one for the same id would replace the first in the index,
// while heading_tally would count both.
constexpr Label kLabels[] = {
    // {section, label text} ...
    {1, 727},    {2, 648},    {3, 562},    {4, 728},    {5, 1059},   {12, 496},   {13, 729},   {23, 1062},  {27, 1064},
    {77, 492},   {78, 851},   {79, 1298},  {85, 452},   {86, 453},   {87, 514},   {88, 454},   {89, 515},   {90, 520},
    {91, 915},   {111, 1652}, {122, 467},  {132, 969},  {133, 971},  {134, 972},  {135, 973},  {147, 1097}, {151, 1664},
    {159, 740},  {160, 768},  {161, 781},  {162, 782},  {163, 506},  {169, 1510}, {170, 1511}, {200, 508},  {201, 475},
    {202, 744},  {203, 1342}, {205, 1343}, {208, 1667}, {210, 790},  {212, 1666}, {214, 791},  {216, 792},  {217, 855},
    {218, 1665}, {220, 1304}, {222, 856},  {224, 794},  {225, 998},  {226, 796},  {227, 797},  {228, 872},  {231, 1116},
    {232, 1193}, {233, 978},  {234, 1117}, {235, 1118}, {236, 1122}, {237, 1123}, {238, 531},  {239, 1346}, {240, 1312},
    {241, 1519}, {242, 1662}, {243, 476},  {244, 477},  {252, 1125}, {253, 1126}, {280, 756},  {281, 804},  {297, 924},
    {298, 923},  {299, 898},  {303, 1498}, {304, 1499}, {322, 1138}, {323, 1139}, {324, 1351}, {325, 1424}, {331, 1429},
    {333, 1443}, {335, 1427}, {338, 1142}, {339, 1143}, {340, 979},  {344, 1180}, {345, 1314}, {346, 531},  {347, 852},
};

// Tables: section s prints the column titles, s + 1 the outline references
// under them. A column of width 0 is printed without width.
struct Column {
    // Used twice: as the title text on the title line and as the number whose outline reference
    // goes under it on the next line. One entry thus keeps both lines of the table in step.
    uint16_t text;
    uint8_t width;
};

struct TablePair {
    uint16_t title_section;
    // The list refers to an array that it does not own. The arrays live as long as the program
    // because the tables are constants at namespace scope; a pair built inside a function and
    // returned would refer to an array that is gone.
    std::initializer_list<Column> columns;
};

// Pair 28 shows the layout: section 28 prints text 559 in 7 columns, 442 in 20, 443 in 17 and 445
// in 20; section 29 prints 7 blanks and then the references of 442, 443 and 445 in the same 20, 17
// and 20 columns. A title section must have the following id free for its reference line.
constexpr TablePair kTablePairs[] = {
    // title section, {column title text, width} ...
    {14, {{kNumberTitle, 7}, {1302, 40}}},
    {28, {{kNumberTitle, 7}, {442, 20}, {443, 17}, {445, 20}}},
    {31, {{kNumberTitle, 7}, {650, 20}, {1070, 20}, {448, 20}}},
    {34, {{kNumberTitle, 7}, {450, 21}}},
    {37, {{kNumberTitle, 7}, {451, 20}, {752, 0}}},
    {43, {{kNumberTitle, 7}, {769, 20}, {504, 20}}},
    {46, {{kNumberTitle, 7}, {1072, 20}, {1213, 20}, {512, 0}}},
    {95, {{kEntryTitle, 7}, {509, 20}, {511, 17}}},
    {98, {{kPortTitle, 6}, {456, 20}, {457, 20}}},
    {104, {{kNumberTitle, 7}, {461, 20}, {462, 20}, {463, 0}}},
    {108, {{579, 10}, {465, 20}, {455, 20}, {466, 0}}},
    {116, {{kPortTitle, 6}, {1336, 0}}},
    {123, {{kPortTitle, 6}, {468, 0}}},
    {129, {{kNoTitle, 5}, {471, 19}, {917, 19}, {920, 19}}},
    {136, {{kNoTitle, 5}, {470, 20}}},
    {156, {{kShortNoTitle, 4}, {500, 25}, {501, 0}}},
    {164, {{kNoTitle, 5}, {974, 19}, {975, 19}, {976, 19}}},
    {188, {{kNoTitle, 5}, {565, 20}, {513, 20}}},
    {245, {{kPortTitle, 6}, {478, 20}}},
    {254, {{860, 7}, {517, 20}, {518, 20}}},
    {257, {{860, 7}, {519, 20}, {802, 20}}},
    {265, {{kPortTitle, 6}, {1127, 0}}},
    {268, {{kShortNoTitle, 4}, {582, 23}, {521, 20}, {kNumberTitle, 7}, {522, 0}}},
    {290, {{kShortNoTitle, 4}, {1253, 0}}},
    {341, {{kPortTitle, 6}, {1145, 0}}},
    {367, {{1230, 6}, {936, 30}, {1221, 0}}},
    {370, {{1473, 10}, {1471, 20}, {1071, 20}, {1472, 0}}},
};

// One step of a heading.
enum class Op : uint8_t {
    text,        // put_text (n)
    text_w,      // put_text_w (n, w)
    text_ref_w,  // put_text_ref_w / put_text_ref_after_w (n, x, w)
    ref_w,       // put_ref_w / put_ref_after_w (n, x, w)
    ref,         // put_ref / put_ref_after (n, x)
    blanks,      // w blanks
    chr,         // the character n
    eol,         // put_eol
    crlf,        // CR and LF as two characters
    two_digits,  // n..x as two-digit fields (leading 0 kept when zero), each + w blanks
    digits,      // n..x as one digit each, each + w blanks
};

// The meaning of the fields depends on op, and the helpers below fill them by position. Reordering
// them would misplace values, so the helpers have to change along with the struct.
struct Step {
    Op op;
    // A text number, the character of chr, or the first number of a run.
    uint16_t n = 0;
    // A column width, or the count of blanks: on its own for blanks, after each number for
    // two_digits and digits.
    uint8_t w = 0;
    // The context of a reference, with kNoContext selecting the form without one, or the last
    // number of a run, which is printed too.
    uint16_t x = kNoContext;
    bool zero = false;
};

// The notation of the heading table.
constexpr Step text(uint16_t n) { return {Op::text, n}; }
constexpr Step text_w(uint16_t n, uint8_t w) { return {Op::text_w, n, w}; }
constexpr Step text_ref(uint16_t n, uint8_t w, uint16_t after = kNoContext) { return {Op::text_ref_w, n, w, after}; }
constexpr Step ref_w(uint16_t n, uint8_t w, uint16_t after = kNoContext) { return {Op::ref_w, n, w, after}; }
constexpr Step ref(uint16_t n, uint16_t after = kNoContext) { return {Op::ref, n, 0, after}; }
constexpr Step blanks(uint8_t k) { return {Op::blanks, 0, k}; }
// The cast makes the character unsigned before it is widened to the 16-bit field, so a code above
// 127 does not turn into a large number, and the braces accept it without a narrowing error.
constexpr Step chr(char c) { return {Op::chr, static_cast<uint8_t>(c)}; }
constexpr Step eol() { return {Op::eol}; }
constexpr Step crlf() { return {Op::crlf}; }
enum Lead : bool { lead_blank = false, lead_zero = true };
// Each number takes 2 + k characters. two_digits(1, 10, lead_zero, 5) gives 01 to 10 at a spacing
// of 7, the width of the entry column in front of it in section 93.
constexpr Step two_digits(uint16_t a, uint16_t b, Lead z, uint8_t k) {
    return {Op::two_digits, a, k, b, z == lead_zero};
}
constexpr Step digits(uint16_t a, uint16_t b, uint8_t k) { return {Op::digits, a, k, b}; }

// row1 stands for every row other than 0, because print_slot_heading tests the cursor's row
// against 0 alone.
enum class Rows : uint8_t { every, row0, row1 };

// Other headings. only_if_577: 0, or the index a of item 577 whose first
// word must be nonzero for the heading to be printed.
struct Heading {
    // Several sections may share one set of steps, as 49 and 51 do for their second row;
    // make_index then enters the same heading under each id.
    std::initializer_list<uint16_t> sections;
    Rows rows;
    uint8_t only_if_577;
    std::initializer_list<Step> steps;
};

constexpr Rows every = Rows::every;
constexpr Rows row0 = Rows::row0;
constexpr Rows row1 = Rows::row1;

// A section whose two rows differ has two entries, one row0 and one row1. Widths must agree
// between a title line and the reference line under it. Section 101 prints 10 columns and then
// four digits with 6 blanks each, 4 x 7 = 28 characters; section 102 therefore skips 10 and gives
// its reference 28.
constexpr Heading kHeadings[] = {
    // sections, rows, only_if_577, steps
    {{0}, every, 0, {text(503), chr('/'), text(502), chr(':')}},
    {{6}, every, 0, {text_w(kNoTitle, 5), text_w(495, 40)}},
    {{7}, every, 0, {blanks(5), ref(495)}},
    {{9}, every, 0, {text_w(kNoTitle, 5), text_w(815, 40)}},
    {{10}, every, 0, {blanks(5), ref(815)}},
    {{17}, row0, 0, {text(440)}},
    {{17}, row1, 0, {text_w(kShortNoTitle, 4), text_w(811, 17), text(810)}},
    {{18}, every, 0, {blanks(4), ref_w(811, 17), ref(810)}},
    {{20}, every, 0, {text_w(1061, 21), text_w(1060, 40)}},
    {{21}, every, 0, {blanks(21), ref(1061)}},
    {{24}, every, 0, {text_w(kNoTitle, 5), text_w(1065, 40)}},
    {{25}, every, 0, {blanks(5), ref(1065)}},
    {{40}, every, 0, {text_w(kNumberTitle, 7), text_w(777, 20), text_w(759, 20), text_w(780, 20)}},
    {{41}, every, 0, {blanks(7), ref_w(777, 20), ref_w(759, 20), ref(780)}},
    {{49}, row0, 0, {text_w(kNumberTitle, 7), text(489), crlf(), blanks(7), text_w(446, 20), blanks(1), ref(446)}},
    {{51}, row0, 0, {text_w(kNumberTitle, 7), text(489), crlf(), blanks(7), text_w(447, 20), blanks(1), ref(447)}},
    {{49, 51}, row1, 0, {blanks(7), two_digits(1, 16, lead_blank, 2)}},
    {{53}, every, 0, {text(822), blanks(1), ref(816)}},
    {{55}, every, 0, {text(823), blanks(1), ref(817)}},
    {{57}, every, 0, {text(824), blanks(1), ref(818)}},
    {{59}, every, 0, {text(825), blanks(1), ref(819)}},
    {{61}, every, 0, {text(826), blanks(1), ref(820)}},
    {{63}, every, 0, {text(827), blanks(1), ref(821)}},
    {{65}, every, 0, {text(839), blanks(1), ref(833)}},
    {{67}, every, 0, {text(840), blanks(1), ref(834)}},
    {{69}, every, 0, {text(841), blanks(1), ref(835)}},
    {{71}, every, 0, {text(842), blanks(1), ref(836)}},
    {{73}, every, 0, {text(843), blanks(1), ref(837)}},
    {{75}, every, 0, {text(844), blanks(1), ref(838)}},
    {{80}, every, 0, {text_ref(1651, 40), text_w(670, 10)}},
    {{81}, every, 0, {text_w(kNumberTitle, 7), text(444)}},
    {{82}, every, 0, {text_w(kEntryTitle, 7), ref(444)}},
    {{92}, every, 0, {text(458), blanks(1), ref(510)}},
    {{93}, row0, 0, {text_w(kEntryTitle, 7), two_digits(1, 10, lead_zero, 5)}},
    {{93}, row1, 0, {blanks(7), two_digits(11, 20, lead_zero, 5)}},
    {{101}, every, 0, {text_w(579, 10), digits(1, 4, 6)}},
    {{102}, every, 0, {blanks(10), ref_w(464, 28)}},
    {{113}, every, 0, {text_w(kNumberTitle, 7), text_w(965, 19), ref(965)}},
    {{119}, every, 2, {text_w(560, 6), text_w(460, 20)}},
    {{120}, every, 2, {blanks(6), ref(460, 425)}},
    {{126}, every, 0, {text_w(kNoTitle, 5), text_w(473, 20), text_w(469, 20), text_w(472, 20)}},
    {{127}, every, 0, {blanks(5), ref_w(473, 20), ref_w(469, 20), ref(472)}},
    {{139}, row0, 0, {text_ref(474, 40)}},
    {{139}, row1, 0, {text_w(kEntryTitle, 7), digits(1, 4, 6)}},
    {{141}, every, 0, {text_w(1093, 12), text(906)}},
    {{142}, every, 0, {blanks(12), ref(1094)}},
    {{144}, every, 0, {text_w(kNumberTitle, 7), text_w(1310, 20), text_w(1311, 20), text(1098)}},
    {{145}, every, 0, {blanks(7), ref_w(1310, 20), ref_w(1311, 20), ref(1153)}},
    {{148}, every, 0, {text_w(kPortTitle, 6), text(1098)}},
    {{149}, every, 0, {blanks(6), ref(1175)}},
    {{152}, every, 0, {text_w(1661, 40), text_w(1659, 40), text_w(1660, 40)}},
    {{154}, row0, 0, {text_ref(1104, 40)}},
    {{154}, row1, 0, {text_w(kEntryTitle, 9), text_w(1107, 9), digits(1, 6, 8)}},
    {{167}, every, 0, {text_w(kNoTitle, 5), text_ref(977, 40)}},
    {{171}, every, 0, {text_w(1215, 20), text(kPositionTitle)}},
    {{172}, every, 0, {blanks(20), ref(1215)}},
    {{174}, every, 0, {text_w(1216, 20), text(kPositionTitle)}},
    {{175}, every, 0, {blanks(20), ref(1216)}},
    {{177}, every, 0, {text_ref(507, 40), eol(), text_w(kPositionTitle, 6), text_w(635, 19)}},
    {{179}, every, 0, {text_ref(1044, 40), eol(), text_w(kPositionTitle, 6), text_w(635, 19)}},
    {{181}, every, 0, {text_ref(1341, 40), eol(), text_w(kPositionTitle, 6), text_w(kNumberTitle, 7)}},
    {{191}, every, 0, {text_w(kPortTitle, 6), text_w(516, 20), text(512)}},
    {{192}, every, 0, {blanks(6), ref_w(516, 20), ref(512, 438)}},
    {{194}, every, 0, {text_w(560, 6), text_w(1483, 20)}},
    {{195}, every, 0, {blanks(6), ref(1483, 438)}},
    {{197}, every, 3, {text_w(560, 6), text_w(1482, 20)}},
    {{198}, every, 3, {blanks(6), ref(1482, 438)}},
    {{204, 209, 213, 219}, every, 0, {text_w(732, 40)}},
    {{206, 211, 215, 221}, every, 0, {text_w(1345, 40)}},
    {{207}, every, 0, {text_w(1671, 40)}},
    {{223}, every, 0, {text_ref(459, 40, 759)}},
    {{229}, row0, 0, {text_ref(892, 40)}},
    {{229}, row1, 0, {text_w(kShortNoTitle, 4), text_w(kNumberTitle, 7)}},
    {{248}, every, 0, {text_w(kNoTitle, 5), text_ref(479, 40)}},
    {{250}, every, 0, {text_w(kNoTitle, 5), text_ref(480, 40)}},
    {{260}, every, 0, {text_w(kNumberTitle, 7), text_ref(922, 40)}},
    {{282}, every, 0, {text_ref(1134, 40, 459)}},
    {{283}, every, 0, {text_ref(892, 40, 1134)}},
    {{284}, every, 0, {text_w(kPortTitle, 6), text(1175)}},
    {{285}, every, 0, {blanks(6), ref(560, 1134)}},
    {{300}, every, 0, {text_w(kShortNoTitle, 4), text_w(556, 40), text_w(532, 6), blanks(2), text_w(1444, 16)}},
    {{301}, every, 0, {blanks(4), ref_w(556, 40), ref_w(532, 6), blanks(2), ref_w(1444, 16)}},
    {{327}, row0, 0, {text(1233), blanks(1), text(906)}},
    {{329}, row0, 0, {text(1233), blanks(1), text(1438)}},
    {{327, 329}, row1, 0, {text_w(1064, 18), text_w(770, 18), text_w(1428, 18)}},
    {{337}, every, 0, {ref_w(1141, 40, 1140)}},
    {{348}, every, 0, {text_w(1230, 6), text_w(772, 17), text_w(1228, 41), text_w(582, 14)}},
    {{349}, every, 0, {text_w(1230, 6), ref_w(772, 17, 1227), ref_w(1228, 41, 1227), ref(582, 1227)}},
    {{351}, row0, 0, {text_ref(1248, 40)}},
    {{353}, row0, 0, {text_ref(1249, 40)}},
    {{351, 353}, row1, 0, {text_w(1246, 10), two_digits(1, 8, lead_zero, 4)}},
    {{355}, every, 0, {text_w(kNumberTitle, 7), text_ref(890, 40)}},
    {{357}, row0, 0, {text_ref(567, 40)}},
    {{359}, row0, 0, {text_ref(1224, 40)}},
    {{361}, row0, 0, {text_ref(1256, 40)}},
    {{363}, row0, 0, {text_ref(1225, 40)}},
    {{365}, row0, 0, {text_ref(1226, 40)}},
    {{357, 359, 361, 363, 365}, row1, 0, {text_w(1237, 10), two_digits(1, 16, lead_zero, 2)}},
};

// Sections that print no heading texts (whatever their context flag).
constexpr uint16_t kWithoutHeadingTexts[] = {
    8,   11,  16,  19,  22,  26,  30,  33,  36,  39,  42,  45,  48,  50,  52,  54,  56,  58,  60,  62,  64,  66,  68,
    70,  72,  74,  76,  83,  84,  94,  97,  100, 103, 106, 107, 110, 112, 114, 115, 118, 121, 125, 128, 131, 138, 140,
    143, 146, 150, 153, 155, 158, 166, 168, 173, 176, 178, 180, 182, 190, 193, 196, 199, 230, 247, 249, 251, 256, 259,
    261, 262, 263, 264, 267, 270, 286, 292, 302, 305, 306, 307, 308, 309, 310, 311, 312, 313, 314, 315, 316, 317, 318,
    319, 320, 321, 326, 328, 330, 332, 334, 336, 343, 350, 352, 354, 356, 358, 360, 362, 364, 366, 369, 372, 373, 374,
};

// Texts that enclose every outline reference.
constexpr uint16_t kRefOpenText = 1353;
constexpr uint16_t kRefCloseText = 1354;

// The group tells which table the entry numbers of a slot point into; the same number means a
// different row in kLabels, kTablePairs and kHeadings.
enum class Group : uint8_t { none, label, title, reference, other };

// Entry numbers must stay below this value, so a table can hold at most 255 entries, numbered 0 to
// 254. More would also outrun the uint8_t counters in make_index.
constexpr uint8_t kNoEntry = 0xFF;

struct Slot {
    Group group = Group::none;
    uint8_t entry[2] = {kNoEntry, kNoEntry};  // row 0, any other row
};

// Fills the slots in the order labels, table pairs, other headings. A label or pair replaces the
// whole slot, while a heading sets the group and just the rows it covers. The tables must
// therefore not share a section id: a row left over from a label would be read as a number into
// kHeadings.
constexpr auto make_index() {
    std::array<Slot, kSectionIdCount> index{};
    for (uint8_t i = 0; i < std::size(kLabels); ++i)
        if (kLabels[i].section < kSectionIdCount) index[kLabels[i].section] = {Group::label, {i, i}};
    for (uint8_t i = 0; i < std::size(kTablePairs); ++i) {
        const uint16_t s = kTablePairs[i].title_section;
        // The sum is taken as unsigned, so it cannot wrap to 0 for the highest 16-bit id. A pair
        // whose reference line would fall outside the index is left out whole, title line
        // included.
        if (s + 1u >= kSectionIdCount) continue;
        index[s] = {Group::title, {i, i}};
        index[s + 1] = {Group::reference, {i, i}};
    }
    for (uint8_t i = 0; i < std::size(kHeadings); ++i)
        for (uint16_t s : kHeadings[i].sections) {
            if (s >= kSectionIdCount) continue;
            Slot& slot = index[s];
            // Setting the two rows separately lets two entries combine. Section 17 has entries 5
            // (row0) and 6 (row1), which gives {5, 6}; section 18 has the single entry 7 for every
            // row, which gives {7, 7}.
            slot.group = Group::other;
            if (kHeadings[i].rows != Rows::row1) slot.entry[0] = i;
            if (kHeadings[i].rows != Rows::row0) slot.entry[1] = i;
        }
    return index;
}

// Being constexpr, the index is computed while compiling, and an access outside a table during
// that work is a compile error rather than a fault at run time.
constexpr auto kIndex = make_index();

// Performs one step of a heading (a text, a text in a column, a label with
// its outline reference, blanks, digits ...) on the line.
void apply(const Step& st) {
    switch (st.op) {
        case Op::text: put_text(st.n); break;
        case Op::text_w: put_text_w(st.n, st.w); break;
        case Op::text_ref_w:
            // Section 139 gives no context and takes the plain form; section 223 passes 759 and
            // takes the form that prints the reference after that context.
            if (st.x == kNoContext)
                put_text_ref_w(st.n, st.w);
            else
                put_text_ref_after_w(st.n, st.x, st.w);
            break;
        case Op::ref_w:
            if (st.x == kNoContext)
                put_ref_w(st.n, st.w);
            else
                put_ref_after_w(st.n, st.x, st.w);
            break;
        case Op::ref:
            if (st.x == kNoContext)
                put_ref(st.n);
            else
                put_ref_after(st.n, st.x);
            break;
        case Op::blanks: put_blanks(st.w); break;
        case Op::chr: put_char(static_cast<uint8_t>(st.n)); break;
        case Op::eol: put_eol(); break;
        case Op::crlf:
            put_char('\r');
            put_char('\n');
            break;
        case Op::two_digits:
            // The last number is included, so x must be below 65535 or the loop would not end. A
            // run whose first number exceeds its last prints nothing. Numbers are cut to 8 bits
            // when printed.
            for (uint16_t v = st.n; v <= st.x; ++v) {
                put_two_digits(static_cast<uint8_t>(v), kNoTrail, st.zero);
                put_blanks(st.w);
            }
            break;
        case Op::digits:
            for (uint16_t v = st.n; v <= st.x; ++v) {
                put_char(units_digit(static_cast<uint8_t>(v)));
                put_blanks(st.w);
            }
            break;
    }
}

void print_title_line(const TablePair& p) {
    bool first = true;
    for (const Column& c : p.columns) {
        // The first column goes through the width form even if its width were 0; heading_texts
        // makes the same distinction when it reports placements, so the two must change together.
        if (first || c.width != 0)
            put_text_w(c.text, c.width);
        else
            put_text(c.text);
        first = false;
    }
}

void print_reference_line(const TablePair& p) {
    bool first = true;
    for (const Column& c : p.columns) {
        // The first column numbers the rows and has no reference, so blanks of its width keep the
        // references under their titles.
        if (first)
            put_blanks(c.width);
        else if (c.width != 0)
            put_ref_w(c.text, c.width);
        else
            put_ref(c.text);
        first = false;
    }
}

}  // namespace

namespace {

// The heading of a slot that has one, out of line: most rows have none and
// return before the frame that the headings need.
[[gnu::noinline]] void print_slot_heading(const Slot& slot) {
    switch (slot.group) {
        case Group::none: break;
        // Labels and table pairs hold the same entry number for both rows, so reading entry 0 is
        // right on whichever row the cursor stands.
        case Group::label: put_text_ref_w(kLabels[slot.entry[0]].text, kLabelWidth); break;
        case Group::title: print_title_line(kTablePairs[slot.entry[0]]); break;
        case Group::reference: print_reference_line(kTablePairs[slot.entry[0]]); break;
        case Group::other: {
            // The row is read from the cursor at the time of printing, so the cursor must already
            // stand on the row being built.
            const uint8_t e = slot.entry[cursor().row == 0 ? 0 : 1];
            // A section with a heading for one of its rows prints none on the other. Without this
            // test 255 would be used as a position in kHeadings.
            if (e == kNoEntry) break;
            const Heading& h = kHeadings[e];
            // Sections 119 and 120 both test index 2, and 197 and 198 both test index 3, so a
            // title line and its reference line are printed or left out together.
            if (h.only_if_577 != 0 && item577_word(h.only_if_577) == 0) break;
            for (const Step& st : h.steps) apply(st);
            break;
        }
    }
}

constexpr std::array<bool, kSectionIdCount> make_headed() {
    std::array<bool, kSectionIdCount> headed{};
    // Derived from the index, so it cannot disagree with it. True means that the section has an
    // entry, not that each row prints something: the row and the word of item 577 are still tested
    // when printing.
    for (size_t s = 0; s < kSectionIdCount; ++s) headed[s] = kIndex[s].group != Group::none;
    return headed;
}

}  // namespace

// The initial value is a constant expression, so the array is filled before any code runs and can
// be read from other files' static initializers.
const std::array<bool, kSectionIdCount> heading_detail::kHeaded = make_headed();

void print_row_heading() {
    const uint16_t s = current_section();
    // Ids past the end of the index print no heading; the test has to come before the lookup.
    if (s >= kSectionIdCount) return;
    const Slot& slot = kIndex[s];
    if (slot.group != Group::none) print_slot_heading(slot);
}

// Lists texts in table order, not by section id, and repeats a text for each place that uses it.
// Rows and the condition on item 577 are not reported: section 17 yields the texts of both its
// rows.
std::vector<HeadingText> heading_texts() {
    std::vector<HeadingText> v;
    for (const Label& l : kLabels) v.push_back({l.section, l.text, TextPlacement::label, kLabelWidth});
    // The first column has a width always; a later one of width 0 is whole.
    for (const TablePair& p : kTablePairs) {
        bool first = true;
        for (const Column& c : p.columns) {
            // Pair 37 gives 559 as a column of 7, 451 as a column of 20 and 752 as whole with
            // width 0.
            const bool whole = !first && c.width == 0;
            v.push_back({p.title_section, c.text, whole ? TextPlacement::whole : TextPlacement::column, c.width});
            first = false;
        }
    }
    for (const Heading& h : kHeadings)
        for (uint16_t s : h.sections)
            for (const Step& st : h.steps) {
                // Steps that print a reference without a text, and steps for blanks, characters
                // and numbers, match none of these three tests and add nothing.
                if (st.op == Op::text) v.push_back({s, st.n, TextPlacement::whole, 0});
                if (st.op == Op::text_w) v.push_back({s, st.n, TextPlacement::column, st.w});
                if (st.op == Op::text_ref_w) v.push_back({s, st.n, TextPlacement::label, st.w});
            }
    return v;
}

std::vector<uint16_t> heading_text_numbers() {
    // The enclosing texts appear in no heading entry, so they are added by hand.
    std::vector<uint16_t> v{kRefOpenText, kRefCloseText};
    for (const HeadingText& t : heading_texts()) v.push_back(t.text);
    // unique drops equal neighbours only, so the numbers must be sorted first.
    std::sort(v.begin(), v.end());
    v.erase(std::unique(v.begin(), v.end()), v.end());
    return v;
}

// Counts in the source tables instead of the index, because the index keeps just the last entry
// for an id and leaves out ids beyond its end. A double entry shows here as a count of 2 or as
// counts in two groups. Section 17 gives row0 = 1 and row1 = 1; section 15 gives reference = 1
// through pair 14.
HeadingTally heading_tally(uint16_t s) {
    HeadingTally t;
    for (const Label& l : kLabels)
        if (l.section == s) ++t.label;
    for (const TablePair& p : kTablePairs) {
        if (p.title_section == s) ++t.title;
        if (p.title_section + 1u == s) ++t.reference;
    }
    for (const Heading& h : kHeadings)
        for (uint16_t id : h.sections)
            if (id == s) {
                if (h.rows == Rows::every) ++t.any_row;
                if (h.rows == Rows::row0) ++t.row0;
                if (h.rows == Rows::row1) ++t.row1;
            }
    for (uint16_t id : kWithoutHeadingTexts)
        if (id == s) ++t.without;
    return t;
}

// A section is named by its own heading texts or, when it has none (the
// rows of a table, the reference line under its titles), by those of the
// nearest heading before it. The first column of a table numbers its rows
// and names nothing. A heading whose only text is such a column title (the
// entries under a table's title line, a grid numbered in its first column)
// is named by the heading before it, unless rows of another table come
// between; then by that column title.
size_t section_name_texts(uint16_t s, uint16_t* out, size_t cap) {
    // With the section itself, up to five sections are examined. Section 308 reaches label 304 at
    // the fourth step back and gets text 1499; section 309 stops at 305 and gets no text.
    constexpr uint16_t kLookBack = 4;
    constexpr uint8_t kNumberColumn = 10;  // widest column that only numbers rows
    size_t n = 0;
    // Texts beyond cap are dropped silently and the result counts those written, so a result equal
    // to cap may stand for a longer name.
    auto add = [&](uint16_t text) {
        if (n < cap) out[n++] = text;
    };
    auto is_text = [](const Step& st) { return st.op == Op::text || st.op == Op::text_w || st.op == Op::text_ref_w; };
    constexpr uint16_t kNoText = 0xFFFF;
    uint16_t column_title = kNoText;  // the numbering column title met on the way back
    // The test against s keeps the subtraction from going below section 0.
    for (uint16_t back = 0; back <= kLookBack && back <= s; ++back) {
        const uint16_t t = static_cast<uint16_t>(s - back);
        if (t >= kSectionIdCount) return 0;
        const Slot& slot = kIndex[t];
        switch (slot.group) {
            case Group::none:
            case Group::reference:
                // A section without texts ends the search once a column title is waiting. Section
                // 102 holds just a reference, 101 supplies 579 as a numbering title and 100 has no
                // heading, so the name is 579.
                if (column_title != kNoText) {
                    add(column_title);
                    return n;
                }
                continue;
            case Group::label: add(kLabels[slot.entry[0]].text); return n;
            case Group::title: {
                const TablePair& p = kTablePairs[slot.entry[0]];
                bool first = true;
                for (const Column& c : p.columns) {
                    // The first column is skipped unless it is the table's sole column, which
                    // would otherwise leave the section without a name. Section 15 steps back to
                    // pair 14, skips 559 and gets 1302.
                    if (!first || p.columns.size() == 1) add(c.text);
                    first = false;
                }
                return n;
            }
            case Group::other: {
                // Row 0's heading names a section with two rows; the other row's is used when row
                // 0 has none. make_index sets at least one of them for this group, so e is a valid
                // position.
                const uint8_t e = slot.entry[0] != kNoEntry ? slot.entry[0] : slot.entry[1];
                const Heading& h = kHeadings[e];
                size_t texts = 0;
                for (const Step& st : h.steps) texts += is_text(st);
                if (texts == 0) continue;  // references or numbers only
                const Step* lead = nullptr;
                for (const Step& st : h.steps)
                    if (is_text(st)) {
                        lead = &st;
                        break;
                    }
                // Section 6 starts with a column of 5, so 566 is left out and 495 remains. Section
                // 141 starts with a column of 12, which is too wide to count as numbering, so both
                // 1093 and 906 are used.
                const bool numbers_rows = lead->op == Op::text_w && lead->w <= kNumberColumn;
                if (texts == 1 && numbers_rows) {
                    // The title nearest to s is kept if the search meets several. It is dropped
                    // when a fuller heading follows: section 82 holds back 570, then section 81
                    // supplies 444 and the name is 444 alone.
                    if (column_title == kNoText) column_title = lead->n;
                    continue;
                }
                for (const Step& st : h.steps)
                    if (is_text(st) && !(&st == lead && numbers_rows)) add(st.n);
                return n;
            }
        }
    }
    // Reached when the look back runs out without a naming heading; a numbering title met on the
    // way is then better than no name.
    if (n == 0 && column_title != kNoText) add(column_title);
    return n;
}
