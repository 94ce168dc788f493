// Writes the JSON source of the sample database (sample/sample.json) to
// standard output: a mid-sized office system with 500 extensions, 800 upper
// entries (trunk lines, groups, virtual numbers), boards in most slots,
// devices and the system-wide settings.
//
//   cmake --build build --target gen_sample && build/sample/gen_sample > sample/sample.json
//   build/sample/gen_sample --changed > sample/sample-changed.json
//
// --changed writes the same system a few edits later (an extension renamed,
// another renumbered, one removed, a board added, a setting changed); the
// golden test prints the delta of the two.
//
// The committed JSON is the source that the build imports; this program is
// run by hand when the sample is to change. Values come from a fixed-seed
// generator, so the output is the same on every run.
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "cdbio/tools/builder.h"
#include "cdbio/tools/json_form.h"

namespace {

using cdbio::DbBuilder;
// Stands for an index that a record does not have: a record with one index passes N as b, a
// system-wide one passes it as both a and b.
constexpr uint16_t N = kNoIndex;

// The one builder that all the functions below fill. main() turns it into JSON at the end, and
// changes() edits the records already in it, so it has to run after the others.
DbBuilder db;
// Drawn from through pick() alone. One more draw, or a draw in another place, shifts all the
// values after it and so changes the JSON.
std::mt19937 rng(20240517);

// Gives 0 to n - 1; n must not be 0. The plain remainder is deliberate in effect: the raw numbers
// of mt19937 are fixed by the standard, while the results of the library's distributions may
// differ from one implementation to another.
unsigned pick(unsigned n) { return static_cast<unsigned>(rng() % n); }

// Dial codes of a dial string text ('*' 11, '#' 12).
std::vector<uint8_t> codes_of(const std::string& s) {
    std::vector<uint8_t> c;
    // Takes digits, '*' and '#'. There is no check: any other character becomes its distance from
    // '0', cut to a byte, which would not fit the four bits that dial_words() gives a code.
    for (char ch : s) c.push_back(ch == '*' ? 11 : ch == '#' ? 12 : static_cast<uint8_t>(ch - '0'));
    return c;
}

// A word-packed dial string in a record of size words.
std::vector<uint16_t> dial_words(const std::string& s, size_t size) {
    std::vector<uint8_t> c = codes_of(s);
    // Code 15 ends the string, and a second one fills the last pair when the count is odd. Each
    // word holds two codes in its low byte, the first in the upper four bits: "112" becomes 1, 1,
    // 2, 15 and so 0x11, 0x2F, followed by words of 0xFFFF up to size.
    c.push_back(15);
    if (c.size() % 2) c.push_back(15);
    std::vector<uint16_t> w;
    for (size_t i = 0; i < c.size(); i += 2) w.push_back(static_cast<uint16_t>(c[i] << 4 | c[i + 1]));
    while (w.size() < size) w.push_back(0xFFFF);
    return w;
}

// The default of 11 words has room for 21 codes and the end mark. size is a minimum, not a limit:
// a longer string makes a longer record, so the caller must pick a size that holds its text.
void dial(uint16_t item, uint16_t a, uint16_t b, const std::string& s, size_t size = 11) {
    db.words(item, a, b, dial_words(s, size));
}

// One word for each byte, filled up with 0xFFFF; a text that takes all of size has no fill behind
// it, and a longer one is not cut. Text outside ASCII must come through latin1() first, or each
// UTF-8 byte would count as a character.
void name(uint16_t item, uint16_t a, uint16_t b, const std::string& s, size_t size = 16) {
    std::vector<uint16_t> w;
    // The loop variable is unsigned so that a Latin-1 byte such as 0xEB stays 0x00EB; as a signed
    // char it would widen to 0xFFEB.
    for (unsigned char c : s) w.push_back(c);
    while (w.size() < size) w.push_back(0xFFFF);
    db.words(item, a, b, w);
}

void word(uint16_t item, uint16_t a, uint16_t b, uint16_t v) { db.words(item, a, b, {v}); }

// The lengths of the three name arrays (30, 24 and 14) are repeated as plain numbers where they
// are indexed, in person() and extensions(). Change both together, or the index runs past the end
// or misses the new names.
const char* kFirst[] = {"Anna",  "Ben",  "Clara", "David", "Emma",  "Frank", "Grace", "Henry", "Iris",  "Jack",
                        "Karen", "Liam", "Maria", "Noah",  "Olga",  "Paul",  "Quinn", "Rosa",  "Sam",   "Tina",
                        "Uwe",   "Vera", "Will",  "Xenia", "Yusuf", "Zoë",   "André", "Björn", "Chloé", "Dörte"};
const char* kLast[] = {"Adams", "Baker", "Clark", "Davis", "Evans",  "Fischer", "Garcia", "Hall",
                       "Ito",   "Jones", "King",  "Lopez", "Meyer",  "Nguyen",  "Olsen",  "Park",
                       "Quint", "Rossi", "Smith", "Tran",  "Ulrich", "Vogel",   "White",  "Young"};
const char* kPlaces[] = {"Reception", "Sales", "Support",  "Accounts", "Warehouse", "Lab",     "Board room",
                         "Canteen",   "Lobby", "Security", "IT desk",  "Marketing", "Loading", "Front desk"};

// UTF-8 names into ISO-8859-1 bytes (the sample's names are Latin-1).
std::string latin1(const std::string& utf8) {
    std::string out;
    for (size_t i = 0; i < utf8.size(); ++i) {
        unsigned char c = static_cast<unsigned char>(utf8[i]);
        // Joins a two-byte sequence into one character: "ë" is C3 AB, which gives 3 << 6 | 0x2B =
        // 0xEB. This holds for characters up to U+00FF, with lead byte C2 or C3; longer sequences
        // are not handled. The second byte is consumed by the ++i inside the expression.
        if (c >= 0xC0 && i + 1 < utf8.size()) {
            out += static_cast<char>(((c & 0x1F) << 6) | (static_cast<unsigned char>(utf8[++i]) & 0x3F));
        } else {
            out += static_cast<char>(c);
        }
    }
    return out;
}

// Steps through the last names by 7, which shares no factor with 24, so the pairs repeat only
// after 120 numbers. person(0) is "Anna Davis", person(1) "Ben King". The cut to 16 comes after
// the conversion, when one byte is one character and none can be split.
std::string person(unsigned i) {
    return latin1(std::string(kFirst[i % 30]) + " " + kLast[(i * 7 + 3) % 24]).substr(0, 16);
}

constexpr unsigned kExtensions = 500;  // entries 0..499, call numbers 200..699
constexpr unsigned kUpper = 800;       // entries 620..1419, call numbers 7000..7799

void system_settings() {
    db.setting("country_code", 1);
    db.words(10, 0, N, {1});            // language slot 1 (usa); also entry 0's phone language
    db.words(9, N, N, {41});            // month before day
    db.words(11, N, N, {17, 5, 24});    // date: day, month, year
    db.words(15, N, N, {0, 8, 30, 0});  // time
    name(73, N, N, "ACME Springfield", 16);

    // Single values of the system-wide settings.
    struct Single {
        // One record without indexes. The number of words listed is the length of the record, so
        // item 516 gets three words where most others get one.
        uint16_t item;
        std::vector<uint16_t> words;
    };
    const Single singles[] = {
        {196, {0}},
        {101, {1}},
        {200, {0}},
        {198, {1}},
        {495, {1}},
        {199, {1}},
        {374, {2}},
        {376, {5}},
        {240, {3}},
        {249, {1}},
        {659, {0}},
        {32, {1}},
        {31, {2}},
        {92, {1}},
        {175, {0}},
        {176, {1}},
        {177, {0}},
        {264, {1}},
        {25, {0}},
        {306, {1}},
        {305, {45}},
        {394, {30}},
        {208, {0}},
        {222, {1}},
        {223, {0}},
        {224, {1}},
        {29, {0}},
        {214, {2}},
        {202, {1}},
        {229, {2}},
        {453, {3}},
        {661, {4}},
        {230, {0}},
        {665, {5}},
        {231, {1}},
        {666, {6}},
        {232, {3}},
        {244, {0}},
        {461, {1}},
        {667, {7}},
        {225, {1}},
        {383, {1}},
        {398, {8}},
        {399, {9}},
        {308, {0}},
        {400, {1}},
        {80, {16}},
        {488, {10}},
        {403, {0}},
        {459, {1}},
        {261, {1}},
        {548, {0}},
        {569, {0}},
        {668, {1}},
        {406, {1}},
        {28, {0}},
        {270, {1}},
        {411, {2}},
        {412, {1}},
        {516, {2, 1, 0x41}},
        {517, {1, 2, 0x00FF}},
        {413, {3}},
        {414, {4}},
        {415, {0}},
        {313, {1}},
        {458, {2}},
        {27, {1}},
        {341, {0}},
        {385, {115}},
        {217, {1}},
        {236, {0}},
        {226, {0}},
        {227, {1}},
        {245, {1}},
        {442, {12}},
        {445, {3}},
        {443, {40}},
        {444, {7}},
    };
    for (const Single& s : singles) {
        if (!s.words.empty()) db.words(s.item, N, N, s.words);
    }
    word(21, 0, N, 2);
    // Four words hold up to seven codes and the end mark, enough for all the short strings here.
    dial(161, N, N, "0", 4);
    dial(404, N, N, "9", 4);
    dial(268, N, N, "*7", 4);
    dial(269, N, N, "#7", 4);
    dial(556, N, N, "112", 4);
    dial(557, N, N, "911", 4);
    dial(417, N, N, "0", 4);
    dial(44, 0, N, "011", 4);
    dial(44, 1, N, "1", 4);
    dial(107, 1, N, "1", 4);    // by country code 1: national prefix
    dial(106, 1, N, "011", 4);  // international prefix
    word(212, 0, N, 5);
    // This text is written word by word and ends in 0, unlike the records of name(), which are
    // filled up with 0xFFFF.
    db.words(212, 1, N, {'P', 'B', 'X', '-', '1', 0});

    // Dial prefixes (item 96) and the numbers behind them (302, 304).
    for (uint16_t g = 0; g < 16; ++g) {
        for (uint16_t s = 0; s < 10; ++s) {
            // Fills a third of the places, shifted by one from group to group: group 0 has "9",
            // "6", "3" and "0" at places 0, 3, 6 and 9, group 1 has "7", "4" and "1" at places 2,
            // 5 and 8.
            if ((g + s) % 3 == 0) dial(96, g, s, std::to_string(9 - s % 10), 4);
        }
    }
    // A number of its own comes before the packed digits, so the record is one word longer than
    // the size given to dial_words(): 1 + 6 words here, 1 + 8 for item 304.
    std::vector<uint16_t> w302 = {0};
    for (uint16_t v : dial_words("5551234", 6)) w302.push_back(v);
    db.words(302, N, N, w302);
    std::vector<uint16_t> w304 = {3};
    for (uint16_t v : dial_words("18005550100", 8)) w304.push_back(v);
    db.words(304, N, N, w304);

    word(452, 0, N, 1);
    word(662, 0, N, 2);
    word(663, 0, N, 1);
    word(664, 0, N, 0xFFFF);
    word(577, 2, N, 1);
    word(577, 3, N, 1);
    for (uint16_t r = 0; r < 6; ++r)
        db.words(669, r, N, {static_cast<uint16_t>(100 + r * 17), static_cast<uint16_t>(r % 2 ? 0xFFFF : 25)});
}

// The call number of extension e (entries 0..499).
std::string extension_number(uint16_t e) { return std::to_string(200 + e); }

// Writes the records of the extensions and then those of the upper entries. Most values follow
// from the entry number through different divisors, so that neighbouring entries differ and the
// flags meet in many combinations without a table.
void extensions() {
    for (uint16_t e = 0; e < kExtensions; ++e) {
        dial(56, e, N, extension_number(e));
        // Each ninth entry is named after a place. The 14 places are used up after 14 * 9 = 126
        // entries, and from then on a round number keeps the names apart: entry 0 is "Reception",
        // entry 126 "Reception 2".
        bool place = e % 9 == 0;
        name(55, e, N,
             place ? std::string(kPlaces[(e / 9) % 14]) + (e >= 126 ? " " + std::to_string(e / 126 + 1) : "")
                   : person(e));
        // The only random value in the sample; all others are computed from the indexes.
        word(171, e, N, static_cast<uint16_t>(pick(8)));
        word(162, e, N, e % 5 == 0);
        word(105, e, N, e % 7 == 0);
        word(388, e, N, e % 3 == 0);
        word(50, e, N, e % 4 == 0);
        word(99, e, N, e % 6 == 0);
        word(215, e, N, e % 2);
        word(218, e, N, e % 3 != 0);
        word(279, e, N, e % 11 == 0);
        word(221, e, N, e % 13 == 0);
        word(233, e, N, e % 2 == 0);
        // Phone language: entry 0's record is the system's language slot.
        const uint16_t languages[] = {3, 3, 3, 0, 3, 2, 3, 4, 3, 5};
        // system_settings() has already written this item for entry 0, and the test keeps that
        // record as it is.
        if (e) word(10, e, N, languages[e % 10]);
        word(390, e, N, e % 8 == 0);
        word(391, e, N, e % 5 != 0);
        word(91, e, N, e % 2);
        word(78, e, N, e % 4);
        word(4, e, N, (e + 1) % 4);
        if (e % 4 == 0) dial(1123, e, N, "555" + std::to_string(1000 + e), 6);
        word(119, e, N, static_cast<uint16_t>(e % 4));
        word(117, e, N, static_cast<uint16_t>(e % 3));
        word(118, e, N, static_cast<uint16_t>(e % 5));
        word(307, e, N, static_cast<uint16_t>(e % 3));
        word(451, e, N, static_cast<uint16_t>(1 + e % 3));
        word(393, e, N, e % 2);
        word(450, e, N, e % 3);
        word(258, e, N, e % 9 == 0);
        word(513, e, N, static_cast<uint16_t>(e % 17));
        word(418, e, N, static_cast<uint16_t>(e % 12));
        if (e % 6 == 0) word(124, e, N, static_cast<uint16_t>(e / 6 % 20));
        // The remainder closes the ring: the last extension, 499, points to entry 0 and not to the
        // unused entry 500.
        word(460, e, N, static_cast<uint16_t>((e + 1) % kExtensions));  // deputy: the next extension
        word(660, e, N, e % 2);
    }
    // Phone key groups shown by items 4 and 78.
    for (uint16_t g = 0; g < 4; ++g) {
        for (uint16_t s = 0; s < 16; ++s) {
            // The first index covers 0 to 3, the range of the values e % 4 that items 4 and 78
            // take above. Places with (s + g) % 5 == 4 stay without a record, in group 0 places 4,
            // 9 and 14.
            if ((s + g) % 5 != 4) word(57, g, s, static_cast<uint16_t>((g * 16 + s) % 60));
        }
    }
    // Call forwarding and the like (item 120, sub-values 0..6).
    for (uint16_t e = 0; e < kExtensions; ++e) {
        word(120, e, 0, static_cast<uint16_t>((e + 5) % kExtensions));
        if (e % 2 == 0) word(120, e, 1, static_cast<uint16_t>(1432 + e % 60));
        if (e % 3 == 0) word(120, e, 2, 60000);
        // For odd multiples of 5 the value is 0xFFFE, for multiples of 10 it lies in 1495 to 1510:
        // entry 170 gets 1495 + 17 % 16 = 1496. These numbers, like 1428 to 1431 and 1432 to 1490
        // in the other sub-values, lie above the last upper entry, 1419, so none of them names an
        // entry written here.
        if (e % 5 == 0) word(120, e, 3, e % 10 ? 0xFFFE : static_cast<uint16_t>(1495 + e / 10 % 16));
        word(120, e, 4, static_cast<uint16_t>(e % 30));
        word(120, e, 5,
             e % 4 == 0 ? static_cast<uint16_t>(1428 + e / 4 % 4) : static_cast<uint16_t>((e + 1) % kExtensions));
        word(120, e, 6, e % 3 == 0 ? 255 : static_cast<uint16_t>(1 + e % 2));
    }
    // The upper entries (620 on): trunk lines, groups, operators and virtual
    // numbers, by the type in item 121 (second index 255).
    unsigned of_kind[7] = {};
    for (uint16_t i = 0; i < kUpper; ++i) {
        uint16_t e = static_cast<uint16_t>(620 + i);
        dial(56, e, N, std::to_string(7000 + i));
        const uint16_t kinds[] = {1, 1, 0, 2, 1, 6, 1, 0, 3, 6};
        uint16_t kind = kinds[i % 10];
        // Numbers the entries of each kind from 1 on. The highest kind is 6, which is why of_kind
        // has seven counters; a higher kind in the table needs a longer array.
        std::string nr = std::to_string(++of_kind[kind]);
        std::string label = kind == 1   ? "Trunk line " + nr
                            : kind == 2 ? "Hunt group " + nr
                            : kind == 3 ? "Operator " + nr
                            : kind == 6 ? "Virtual " + nr
                                        : "Home " + person(i + 3).substr(0, 11);
        name(55, e, N, label);
        if (i % 3 == 0) dial(1123, e, N, "555" + std::to_string(2000 + i), 6);
        // The kind shares item 121 with the members below. Index 255 lies outside their range, 0
        // to 19, so the two cannot meet.
        word(121, e, 255, kind);
        // Members and destinations: extensions, shown by their call numbers.
        for (uint16_t s = 0; s < 20; ++s) {
            // Gives each entry five members: entry 620 gets extensions 0, 4, 8, 12 and 16. The
            // remainder keeps the values among the extensions that exist.
            if ((i + s) % 4 == 0) word(121, e, s, static_cast<uint16_t>((i * 3 + s) % kExtensions));
        }
        word(119, e, N, static_cast<uint16_t>(i % 4));
        word(117, e, N, static_cast<uint16_t>(i % 3));
        word(118, e, N, static_cast<uint16_t>(i % 5));
        word(307, e, N, static_cast<uint16_t>(i % 3));
    }
}

void directories() {
    // Speed dial (items 83 and 238, keyed by number and 0xFFFD).
    const char* who[] = {"Fire dept",   "Police",  "Head office", "Taxi",      "Pizza",  "IT vendor",
                         "Electrician", "Plumber", "Bank",        "Insurance", "Hotel",  "Airport",
                         "Courier",     "Lawyer",  "Doctor",      "Pharmacy",  "Garage", "Travel desk"};
    for (uint16_t k = 0; k < 18; ++k) {
        // Fifteen numbers from 3 to 101 in steps of 7, then 900, 949 and 998, so that both short
        // and three-digit numbers with wide gaps occur.
        uint16_t n = static_cast<uint16_t>(k < 15 ? k * 7 + 3 : 900 + (k - 15) * 49);
        std::string number = "1800555" + std::to_string(1000 + k * 37);
        std::vector<uint8_t> c = codes_of(number);
        c.push_back(15);
        if (c.size() % 2) c.push_back(15);
        // Six bytes come before the content: the number and 0xFFFD, both low byte first, and two
        // zeros. The count passed to db.bytes() leaves them out: an 11-digit number and its end
        // mark make 12 codes, 6 bytes, and so a record of 12 bytes with count 6.
        std::vector<uint8_t> b83 = {static_cast<uint8_t>(n), static_cast<uint8_t>(n >> 8), 0xFD, 0xFF, 0, 0};
        for (size_t i = 0; i < c.size(); i += 2) b83.push_back(static_cast<uint8_t>(c[i] << 4 | c[i + 1]));
        db.bytes(83, n, 0xFFFD, b83, static_cast<uint8_t>(b83.size() - 6));
        std::string label = who[k];
        std::vector<uint8_t> b238 = {static_cast<uint8_t>(n), static_cast<uint8_t>(n >> 8), 0xFD, 0xFF, 0, 0};
        for (char ch : label) b238.push_back(static_cast<uint8_t>(ch));
        // The closing 0xFF is not part of the count, which is the length of the label alone:
        // "Taxi" makes 6 + 4 + 1 bytes and count 4.
        b238.push_back(0xFF);
        db.bytes(238, n, 0xFFFD, b238, static_cast<uint8_t>(label.size()));
    }
    // Short codes (item 373) and the dial lists of items 5, 6, 246, 247.
    for (uint16_t r = 0; r < 40; r += 1 + r % 3) dial(373, r, N, "0" + std::to_string(5550100 + r * 11), 34);
    // The step depends on the row itself, which leaves uneven gaps: 0, 1, 3, 7, 11 and then each
    // fourth row up to 99.
    for (uint16_t j = 0; j < 100; j += 1 + j % 4) dial(5, j, N, "9" + std::to_string(4000 + j * 13), 12);
    for (uint16_t j = 0; j < 50; j += 2) dial(6, j, N, "0" + std::to_string(30000 + j * 7), 12);
    for (uint16_t g = 0; g < 5; ++g) {
        // The step grows with the group: group 0 fills all ten places, group 4 only places 0 and
        // 5.
        for (uint16_t j = 0; j < 10; j += 1 + g) {
            dial(246, g, j, std::to_string(60 + g * 10 + j), 12);
            if (j % 3 != 2) dial(247, g, j, "*" + std::to_string(4 + g) + std::to_string(j), 12);
        }
    }
}

void tables() {
    for (uint16_t r = 0; r < 16; ++r) {
        word(72, r, N, static_cast<uint16_t>(r % 5 == 4 ? 0 : 10 + r * 3));
        word(250, r, N, static_cast<uint16_t>(r < 12 ? 200 + r : 0));
        word(375, r, N, static_cast<uint16_t>(1 + r % 2));
        word(169, r, 0, r < 10 ? r : 0xFFFF);
        const uint16_t k1[] = {0, 1, 3, 6, 9};
        word(169, r, 1, k1[r % 5]);
        word(169, r, 2, r % 2 ? 6 : 13);
        word(45, r, N, r % 2);
        if (r % 4 != 3) name(103, r, N, "Group " + std::to_string(r + 1), 16);
        // The first index starts at 100, clear of groups 0 to 15 that system_settings() writes for
        // the same item.
        for (uint16_t s = 0; s < 10; s += 1 + r % 3) dial(96, 100 + r, s, std::to_string(8 + s % 2), 4);
        word(134, r, N, r % 2);
        word(265, r, N, r % 3 == 2 ? 0xFFFF : r % 2);
        word(266, r, N, r % 4 == 0);
        word(98, r, N, r % 3 == 0);
        dial(129, r, N, "8" + std::to_string(r), 4);
        // Area code, country code and trunk prefix of a location.
        const char* const area[] = {"6",  "20", "91", "89", "21", "1", "2",  "20",
                                    "21", "1",  "22", "1",  "93", "9", "55", "312"};
        const char* const country[] = {"39", "44", "34", "49", "351", "33",  "420", "31",
                                       "30", "43", "48", "36", "34",  "358", "39",  "1"};
        const char* const trunk[] = {"0", "0", "0", "0", "0", "06", "0", "1"};
        name(309, r, N, area[r], 8);
        name(310, r, N, country[r], 8);
        // Odd rows only, so r / 2 runs from 0 to 7 and matches the eight texts of trunk. area and
        // country hold one text for each of the 16 rows; more rows would need longer arrays.
        if (r % 2) name(311, r, N, trunk[r / 2], 8);
        const uint16_t v312[] = {4, 8, 12, 16, 24};
        word(312, r, N, v312[r % 5]);
        dial(392, r, N, "0" + std::to_string(r + 1), 6);
        word(395, r, N, static_cast<uint16_t>(r * 125 % 2400));
        word(396, r, N, static_cast<uint16_t>(700 + r * 61));
        for (uint16_t s = 0; s < 4; ++s) {
            if ((r + s) % 3 != 1) word(19, r, s, static_cast<uint16_t>((r * 4 + s) % kExtensions));
        }
    }
    for (uint16_t r = 0; r < 4; ++r) {
        word(30, r, N, static_cast<uint16_t>(r * 10));
        word(18, r, N, r == 3 ? 0xFFFF : static_cast<uint16_t>(r * 10 + 1));
        word(24, r, N, r % 2);
        word(260, r, N, r % 2);
        word(228, r, N, r / 2);
        word(141, r, N, static_cast<uint16_t>(1 + r * 2));
        word(144, r, N, static_cast<uint16_t>(10 + r));
        word(143, r, N, static_cast<uint16_t>(r + 3));
        name(145, r, N, std::string("Port group ") + static_cast<char>('A' + r), 16);
        word(262, r, N, static_cast<uint16_t>(r * 2));
    }
    // One row more than the loop writes for this item, holding 0xFFFF.
    word(262, 4, N, 0xFFFF);
    for (uint16_t r = 0; r < 6; ++r) {
        for (uint16_t s = 0; s < 6; ++s) word(454, r, s, (r + s) % 2);
        dial(409, r, N, "0" + std::to_string(4420 + r), 6);
        word(536, r, N, r % 2);
    }
    for (uint16_t r = 0; r < 10; ++r) {
        if (r % 3 != 2) name(110, r, N, std::string("Night ") + std::to_string(r + 1), 24);
        if (r % 4 != 1) name(108, r, N, std::string("Day ") + std::to_string(r + 1), 24);
    }
    db.words(515, 0, N, {0x12, 0x3F});
    db.words(515, 1, N, {0x0A, 0xBC});
    db.words(515, 2, N, {0x00, 0x47});
    db.words(512, N, N, {1, 2, 3});
    for (uint16_t r = 0; r < 100; r += 1 + r % 5) dial(514, r, N, "1" + std::to_string(200 + r), 6);

    // Numbered lists.
    for (uint16_t r = 0; r < 24; ++r) {
        name(349, r, N, "Zone " + std::to_string(r + 1), 16);
        name(350, r, N, person(r + 40) + " desk", 40);
        word(351, r, N, static_cast<uint16_t>(1 + r % 7));
    }
    for (uint16_t r = 0; r < 7; ++r) {
        for (uint16_t s = 0; s < 8; ++s) {
            if ((r + s) % 4 == 3) {
                word(352, r, s, 0xFFFF);
            } else {
                // The remainder keeps the first word within the 24 rows of items 349 to 351
                // written above: r = 6, s = 7 gives 25 and so row 1. Places without such a pair
                // hold a single 0xFFFF.
                db.words(352, r, s, {static_cast<uint16_t>((r * 3 + s) % 24), static_cast<uint16_t>((s * 15) % 60)});
            }
            word(353, r, s, static_cast<uint16_t>((r + s) % 5 == 0 ? 1 : r + s));
        }
    }
    for (uint16_t r = 0; r < 8; ++r) {
        for (uint16_t s = 0; s < 16; ++s) {
            for (uint16_t item = 344; item <= 348; ++item) {
                // Adding the item number moves the gaps, so the five items miss different places:
                // in row 0, item 344 lacks places 4 and 10, item 345 places 3, 9 and 15.
                if ((r + s + item) % 6 != 0) word(item, r, s, static_cast<uint16_t>((r * 16 + s + item) % 9));
            }
        }
    }
    for (uint16_t r = 0; r < 30; ++r) {
        name(355, r, N, "Route " + std::to_string(r + 1) + (r % 3 ? " local" : " long distance"), 28);
        word(342, r, N, static_cast<uint16_t>(r % 12));
    }
    for (uint16_t r = 0; r < 20; ++r) {
        word(539, r, N, static_cast<uint16_t>(r));
        dial(389, r, N, "00" + std::to_string(44 + r), 8);
        word(426, r, N, static_cast<uint16_t>(r * 3));
    }
}

// Boards in the slots, with the positions that map to logical ports.
struct Board {
    uint8_t slot;
    uint16_t type;
};
// Slot 20 stays free (the changed sample puts a board there).
constexpr Board kBoards[] = {
    {1, 9},  {2, 3},    {3, 146},  {4, 15},  {5, 14},   {6, 161},  {7, 169},  {8, 177}, {9, 1},
    {10, 2}, {11, 142}, {12, 144}, {13, 26}, {14, 25},  {15, 235}, {16, 5},   {17, 6},  {18, 16},
    {19, 7}, {21, 12},  {22, 13},  {23, 23}, {24, 134}, {25, 136}, {26, 152},
};

// Walks the boards in table order, gives each its type and its ports, and then writes the records
// of the ports that were handed out.
void ports() {
    // The three counters run on from board to board, so the order of kBoards decides the numbers.
    // A board with ports put in the middle of the table renumbers the ports of all boards behind
    // it.
    uint16_t logical = 500, entry = 0, phy = 0;
    auto trunk = [&](uint8_t slot, uint8_t port, uint8_t sub) {
        // Port numbers end at 619 because the upper entries start at 620; a port beyond that gets
        // no mapping. The boards listed use 500 to 614.
        if (logical < 620) db.port_map(slot, port, sub, 1, logical++);
    };
    for (const Board& b : kBoards) {
        db.words(424, b.slot, N, {b.type});
        switch (b.type) {
            case 3:
            case 146:  // 30 channels: port 0, sub-port = position
                for (uint8_t p = 0; p < 30; ++p) {
                    if (p < 24) {
                        trunk(b.slot, 0, p);
                    } else {
                        db.port_map(b.slot, 0, p, 0, 0);  // unassigned channels
                    }
                }
                db.phy_port(b.slot, 0, phy++);
                break;
            case 9:
            case 169:
            case 15:
            case 161:
            case 177:
            case 14:
            case 235: {
                uint8_t n = b.type == 9 || b.type == 169 ? 8 : b.type == 14 ? 2 : b.type == 235 ? 1 : 4;
                for (uint8_t p = 0; p < n; ++p) trunk(b.slot, p, 0);
                break;
            }
            case 1:
            case 26:
            case 2:
            case 25:
            case 142:
            case 144: {
                uint8_t n = b.type == 1 || b.type == 26 ? 8 : b.type == 2 || b.type == 25 ? 4 : 16;
                // On these types the first sub-port of each port belongs to an extension and the
                // second to a trunk; on the other types of this case both are trunks. A board of
                // type 1 thus takes four entries and four trunk numbers.
                bool subscribers = b.type == 142 || b.type == 144 || b.type == 1;
                for (uint8_t p = 0; p < n / 2; ++p) {
                    for (uint8_t sub = 0; sub < 2; ++sub) {
                        if (subscribers && sub == 0) {
                            db.port_map(b.slot, p, sub, 1, entry++);
                        } else {
                            trunk(b.slot, p, sub);
                        }
                    }
                }
                uint8_t physical = b.type == 142 || b.type == 144 ? 8 : b.type == 1 || b.type == 26 ? 4 : 2;
                for (uint8_t p = 0; p < physical; ++p) db.phy_port(b.slot, p, phy++);
                break;
            }
            // Boards of other types keep their type record and get no ports.
            default: break;
        }
    }
    // Port records, by port offset (logical number - 500).
    for (uint16_t d = 0; d < logical - 500; ++d) {
        dial(125, d, N, std::to_string(3000 + d), 4);
        word(94, d, N, static_cast<uint16_t>(d % 30));
        word(115, d, N, static_cast<uint16_t>(d % kExtensions));
        word(116, d, N, d % 3 == 0 ? 0xFFFF : static_cast<uint16_t>((d + 50) % kExtensions));
        word(384, d, N, d % 2);
        // Some items here are keyed by the offset d, others by the full number d + 500. Item 450
        // needs the full number, since extensions() has written it for 0 to 499.
        word(450, d + 500, N, d % 4);
        word(405, d, N, static_cast<uint16_t>(d % 16));
        word(49, d + 500, N, static_cast<uint16_t>(d));
        word(416, d, N, d % 4);
        word(131, d + 500, N, d % 2);
        word(128, d, N, d % 3);
    }
    // Covers all port numbers from 500 to 619, whether or not a board uses them.
    for (uint16_t r = 0; r < 120; ++r) {
        word(127, r + 500, N, r % 2);
        word(572, r + 500, N, r % 3 == 0);
        word(575, r + 500, N, r % 4 == 0);
    }
    // Port indexes (item 425) behind item 411.
    const uint16_t p425[][3] = {{1, 3, 0}, {9, 1, 1}, {11, 2, 0}, {3, 0, 5}};
    for (uint16_t p = 0; p < 4; ++p) db.words(425, p, N, {p425[p][0], p425[p][1], p425[p][2]});
    // Physical port types (items 476, 477): S0 boards serve phones inside
    // (internal) or the network (external); the S2M boards' one port.
    for (const Board& b : kBoards) {
        // Has to name the same types as subscribers in ports(), or the port types contradict the
        // mapping.
        bool inside = b.type == 1 || b.type == 142 || b.type == 144;
        bool outside = b.type == 26 || b.type == 2 || b.type == 25;
        if (inside || outside) {
            // Writes eight positions whatever the size of the board. Position 7 of slot 12 is set
            // to 0 as the one exception.
            for (uint8_t p = 0; p < 8; ++p) word(476, b.slot, p, b.slot == 12 && p == 7 ? 0 : inside ? 3 : 4);
        }
        if (b.type == 3 || b.type == 146) word(477, b.slot, 0, 20);
    }
}

void devices() {
    const uint8_t kTypes[] = {1, 2, 3, 4, 5, 6, 8, 10, 12, 20};
    for (uint16_t e = 0; e < 80; ++e) {
        // The step of 5 is larger than the added 0 to 2, so no number comes twice: 0, 6, 12, 15,
        // 21, 27 and so on. The list of item 132 below depends on this: 12 and 27 are among the
        // numbers, 5 is not.
        uint16_t number = static_cast<uint16_t>(e * 5 + e % 3);
        db.device(number, kTypes[e % 10]);
        if (e % 4 != 3) {
            for (uint16_t s = 0; s < 16; s += 5) word(e % 2 ? 157 : 156, number, s, static_cast<uint16_t>(s % 2));
        }
    }
    // Devices left out of the count: 27 and 12 are active, 5 is no device.
    word(132, 0, N, 27);
    word(132, 1, N, 0xFFFF);
    word(132, 2, N, 12);
    word(132, 3, N, 5);
}

// The same system a few edits later.
void changes() {
    // Each of these edits uses a key that the other functions have filled, except slot 20: entry
    // 17 was "Rosa Clark" and entry 42 had the number 242.
    name(55, 17, N, "Rosa Vogel");  // married: renamed
    dial(56, 42, N, "190");         // moved to the service range
    db.words(394, N, N, {45});      // routing timeout 30 -> 45 s
    db.words(424, 20, N, {8});      // an analog trunk board in slot 20
    // Extension 498 is removed, and whatever pointed to it no longer does.
    constexpr uint16_t gone = 498;
    // The keys are collected first, so that nothing is taken out of db.records while the loop
    // walks through it.
    std::vector<DbBuilder::Key> keys;
    for (const auto& [key, record] : db.records) {
        // Picks by the first index alone, whatever the item and second index; the record of item
        // 660 stays.
        if (std::get<1>(key) == gone && std::get<0>(key) != 660) keys.push_back(key);
    }
    for (const DbBuilder::Key& k : keys) db.remove(std::get<0>(k), std::get<1>(k), std::get<2>(k));
    for (auto& [key, record] : db.records) {
        uint16_t item = std::get<0>(key);
        bool refers = item == 120 || item == 121 || item == 460 || item == 19;
        // Compares the first word of the record, low byte first: 498 is stored as F2 01. The four
        // items are those whose values name extensions here, such as entry 497, whose item 460
        // points to 498. The record stays and its first word becomes 0xFFFF.
        if (refers && record.data.size() >= 2 && (record.data[0] | record.data[1] << 8) == gone) {
            record.data[0] = record.data[1] = 0xFF;
        }
    }
}

}  // namespace

int main(int argc, char** argv) {
    bool changed = argc > 1 && std::strcmp(argv[1], "--changed") == 0;
    if (argc > 2 || (argc == 2 && !changed)) {
        std::fprintf(stderr, "usage: gen_sample [--changed] > sample.json\n");
        return 2;
    }
    system_settings();
    extensions();
    directories();
    tables();
    ports();
    devices();
    // Last of the filling steps, because it removes and rewrites records that the others have
    // made.
    if (changed) changes();
    // Errors of the builder are looked at once, after all records are in and before anything is
    // printed, so a failed run leaves standard output empty and returns 1. A wrong command line
    // returns 2.
    if (!db.error().empty()) {
        std::fprintf(stderr, "gen_sample: %s\n", db.error().c_str());
        return 1;
    }
    std::string text = cdbio::to_json(db);
    std::fwrite(text.data(), 1, text.size(), stdout);
    return 0;
}
