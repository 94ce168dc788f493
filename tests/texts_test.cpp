// Every texte number that the report prints has a text in every language, and
// each text fits the place where it is printed.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <stdexcept>
#include <set>
#include <string>
#include <vector>

#include "engine/headings.h"
#include "langstr/langstr.h"

namespace {

// How a text is placed into the line.
enum class Place : uint8_t {
    whole,   // put_text: the whole text, at most 48 characters
    column,  // put_text_w: cut and padded to w; a blank must separate columns
    label,   // n+R/40: text, blank and outline reference in 40 columns
};

struct TextUse {
    uint16_t section;  // where it is printed (section id; 0xFFFF: several)
    uint16_t n;        // texte number
    Place place;
    uint8_t width;  // column width for Place::column
};

constexpr uint16_t kAny = 0xFFFF;
constexpr TextUse L(uint16_t s, uint16_t n) { return {s, n, Place::label, 40}; }
constexpr TextUse C(uint16_t s, uint16_t n, uint8_t w) { return {s, n, Place::column, w}; }
constexpr TextUse W(uint16_t s, uint16_t n) { return {s, n, Place::whole, 0}; }

constexpr size_t kPutTextLimit = 48;  // characters that put_text takes
constexpr size_t kWidthLimit = 20;    // characters that the width-bound primitives take

// Value texts of the item printer. Texts appended whole stand in value
// columns of at most 20 characters (a blank separates them from the next
// column); texts in a width are cut and padded to it.
constexpr uint8_t kValueColumn = 20;
constexpr TextUse V(uint16_t n) { return {kAny, n, Place::column, kValueColumn}; }
constexpr TextUse Vw(uint16_t n, uint8_t w) { return {kAny, n, Place::column, w}; }

constexpr TextUse kItemValueTexts[] = {
    // Appended whole, by item.
    V(619), V(618),                                                                  // 25, 27, 28, 29, 50, 98, ...
    V(662), V(661),                                                                  // 105, 162, 221, ..., 668
    V(596), V(1313),                                                                 // 548
    V(800), V(799), V(1663),                                                         // 225
    V(620), V(621),                                                                  // 92, 101, 175, ...
    V(726), V(725),                                                                  // 91, 128
    V(642),                                                                          // 128, 476
    V(730), V(731),                                                                  // 196
    V(783), V(784),                                                                  // 223
    V(785), V(786),                                                                  // 224
    V(862), V(863),                                                                  // 228
    V(853), V(854),                                                                  // 249, 341
    V(879), V(930),                                                                  // 260
    V(753), V(754),                                                                  // 214
    V(771), V(772), V(773),                                                          // 222
    V(966), V(967), V(968),                                                          // 307
    V(746), V(748),                                                                  // 21
    V(1119), V(1120), V(1352), V(1121),                                              // 80
    V(980), V(981), V(982), V(983), V(1760),                                         // 312
    V(793), V(1345), V(1146),                                                        // 452, 662, 663, 664
    V(606), V(822), V(823), V(824), V(825), V(826),                                  // 240
    V(827), V(839), V(840), V(841), V(842), V(843), V(844), V(603), V(656), V(657),  // 131
    V(1063), V(1061), V(1064),                                                       // 374
    V(1066), V(1067),                                                                // 375
    V(1422), V(1423),                                                                // 385
    V(1179), V(1178),                                                                // 412
    V(1148), V(1147), V(1149),                                                       // 416
    V(627), V(1315),                                                                 // 458
    V(643), V(751), V(646), V(645), V(954),                                          // 476, 477
    V(761), V(762),                                                                  // 217
    V(858), V(859),                                                                  // 236
    V(874), V(875),                                                                  // 245
    V(878),                                                                          // 24
    V(1440), V(906), V(1438),                                                        // 512
    V(1654), V(1653),                                                                // 660
    V(626),                                                                          // 120, second index 6
    V(701), V(700), V(702), V(1017), V(1827),                                        // 121, second index 255
    // In a width, by item.
    Vw(608, 20), Vw(611, 20), Vw(609, 20), Vw(614, 20), Vw(613, 20),  // 10
    Vw(610, 20), Vw(615, 20), Vw(612, 20), Vw(925, 20), Vw(927, 20), Vw(929, 20), Vw(928, 20), Vw(926, 20), Vw(939, 20),
    Vw(957, 20), Vw(958, 20), Vw(959, 20), Vw(960, 20), Vw(1488, 20), Vw(1489, 20), Vw(1528, 20), Vw(1675, 20),
    Vw(1676, 20), Vw(1674, 20), Vw(337, 20), Vw(338, 20), Vw(1516, 20), Vw(630, 20), Vw(596, 20), Vw(651, 20),  // 171
    Vw(625, 20), Vw(1068, 20), Vw(1338, 20), Vw(1517, 20), Vw(637, 23), Vw(638, 23), Vw(519, 23), Vw(517, 23),
    Vw(639, 23),                                                                                  // 141
    Vw(508, 23), Vw(466, 23), Vw(640, 23), Vw(641, 23), Vw(619, 20), Vw(1096, 20), Vw(1093, 20),  // 451
    Vw(980, 14), Vw(1240, 14), Vw(1241, 14), Vw(1242, 14),                                        // 351
    Vw(1243, 14), Vw(987, 14), Vw(1244, 14), Vw(600, 20), Vw(601, 20),                            // 45
    Vw(616, 20), Vw(617, 20),                                                                     // 134
    Vw(918, 19), Vw(919, 19), Vw(620, 19),                                                        // 265
    Vw(580, 12),                                                                                  // 660
    Vw(724, 20), Vw(721, 20), Vw(722, 20), Vw(652, 20), Vw(723, 20),                              // 169
    Vw(653, 20), Vw(1430, 18), Vw(1431, 18), Vw(1146, 18),                                        // 516, 517
};

// Texts of the row printers.
constexpr TextUse kRowTexts[] = {
    W(334, 559),  // before the call number
    W(36, 702),   // before the group number
    W(222, 760),      W(223, 857),      W(226, 801),      W(227, 801),      W(228, 873),
    C(326, 1425, 20), C(326, 1437, 20), C(326, 1426, 20), C(332, 1439, 13), W(336, 1232),
};

// Board type names of section 292.
constexpr uint16_t kBoardTypeNames[] = {
    1288, 1287, 1280, 1285, 1284, 1283, 1782, 1295, 1279, 1824, 1825, 1293, 1294, 1277, 1278, 1296, 1282, 1281,
    1753, 1297, 1291, 1290, 1513, 1512, 1286, 1270, 1271, 1272, 1591, 1274, 1289, 1273, 1276, 1292, 1306, 1275,
};

// The marks around an outline reference, and the character of dial code 13.
constexpr uint16_t kRefOpen = 1353;
constexpr uint16_t kRefClose = 1354;
constexpr uint16_t kDialCode13 = 419;

// An outline reference holds at most 21 characters; the deepest path of the
// tree has five labels of up to two characters.
constexpr size_t kRefLimit = 21;
constexpr size_t kDeepestLabels = 10;

size_t max_length(const TextUse& u) {
    switch (u.place) {
        case Place::whole: return kPutTextLimit;
        case Place::label: return kWidthLimit;
        case Place::column: return std::min<size_t>(u.width - 1u, kWidthLimit);
    }
    return 0;
}

struct Language {
    const char* code;
    const LangstrTexts* texte;
    uint32_t size;
    const char* delta_title;
    const char* new_title;
    const char* lost_title;
};

#define LANGUAGE_ENTRY(code) \
    Language{#code, &texte_##code, texte_##code##_size, co_titel_delta_##code, co_titel_neu_##code, co_lost_##code},
const Language kLanguages[] = {LANGSTR_CODES(LANGUAGE_ENTRY)};
#undef LANGUAGE_ENTRY

std::string text_of(const Language& lang, uint16_t n) {
    if (n >= lang.size) return {};
    return (*lang.texte)[n];
}

const Language& language(const std::string& code) {
    for (const Language& l : kLanguages)
        if (code == l.code) return l;
    throw std::runtime_error("no language " + code);
}

// The heading texts, as the heading code lists them.
std::vector<TextUse> heading_uses() {
    std::vector<TextUse> v;
    for (const HeadingText& h : heading_texts()) {
        switch (h.place) {
            case TextPlacement::whole: v.push_back(W(h.section, h.text)); break;
            case TextPlacement::column: v.push_back(C(h.section, h.text, h.width)); break;
            case TextPlacement::label: v.push_back(L(h.section, h.text)); break;
            case TextPlacement::value: ADD_FAILURE() << "section " << h.section << ": a heading places no value text";
        }
    }
    return v;
}

std::vector<TextUse> all_uses() {
    std::vector<TextUse> v = heading_uses();
    for (const TextUse& u : kItemValueTexts) v.push_back(u);
    for (const TextUse& u : kRowTexts) v.push_back(u);
    // Board names are short: at most 20 characters, like a column of 21.
    for (uint16_t n : kBoardTypeNames) v.push_back({292, n, Place::column, 21});
    v.push_back({kAny, kRefOpen, Place::whole, 0});
    v.push_back({kAny, kRefClose, Place::whole, 0});
    v.push_back({kAny, kDialCode13, Place::whole, 0});
    return v;
}

// Characters the report may hold: printable ASCII and the Latin-1 range up to
// 0xFE (the texts reach the report as single bytes; 0xFF would end a text).
bool printable(const std::string& t) {
    return std::all_of(t.begin(), t.end(), [](char c) {
        const auto b = static_cast<unsigned char>(c);
        return (b >= 0x20 && b <= 0x7E) || (b >= 0xA0 && b <= 0xFE);
    });
}

TEST(TextTables, EveryPrintedNumberHasATextInEveryLanguage) {
    const std::vector<TextUse> uses = all_uses();
    for (const Language& lang : kLanguages) {
        for (const TextUse& u : uses) {
            const std::string t = text_of(lang, u.n);
            EXPECT_FALSE(t.empty()) << lang.code << ": texte " << u.n << " (section " << u.section << ")";
        }
    }
}

// Every heading text, the marks around references included, has its entry
// in every language.
TEST(TextTables, EveryHeadingTextOfTheCodeIsListed) {
    for (uint16_t n : heading_text_numbers())
        for (const Language& lang : kLanguages) EXPECT_FALSE(text_of(lang, n).empty()) << lang.code << ": texte " << n;
}

TEST(TextTables, TextsFitWhereTheyArePrinted) {
    for (const char* code : {"usa", "brd", "gbr"}) {
        const Language& lang = language(code);
        for (const TextUse& u : all_uses()) {
            const std::string t = text_of(lang, u.n);
            EXPECT_LE(t.size(), max_length(u))
                << code << ": texte " << u.n << " \"" << t << "\" in section " << u.section;
            EXPECT_TRUE(printable(t)) << code << ": texte " << u.n;
            if (!t.empty()) {
                EXPECT_NE(t.front(), ' ') << code << ": texte " << u.n;
                EXPECT_NE(t.back(), ' ') << code << ": texte " << u.n;
            }
        }
    }
}

TEST(TextTables, OutlineReferenceMarksLeaveRoomForTheLabels) {
    for (const char* code : {"usa", "brd"}) {
        const Language& lang = language(code);
        const std::string open = text_of(lang, kRefOpen), close = text_of(lang, kRefClose);
        EXPECT_FALSE(open.empty()) << code;
        EXPECT_FALSE(close.empty()) << code;
        EXPECT_LE(open.size() + kDeepestLabels + close.size(), kRefLimit) << code;
        // Labels are digits; marks made of digits would merge with them.
        for (char c : open + close) EXPECT_FALSE(c >= '0' && c <= '9') << code;
    }
}

TEST(TextTables, DialCode13IsOneLetter) {
    for (const char* code : {"usa", "brd"}) {
        const std::string t = text_of(language(code), kDialCode13);
        ASSERT_EQ(t.size(), 1u) << code;
        // It must not read as one of the other dial characters.
        EXPECT_TRUE((t[0] >= 'A' && t[0] <= 'Z') || (t[0] >= 'a' && t[0] <= 'z')) << code << ": " << t;
    }
}

TEST(TextTables, TitleStrings) {
    for (const Language& lang : kLanguages) {
        ASSERT_NE(lang.delta_title, nullptr) << lang.code;
        const std::string f = lang.delta_title;
        // Exactly six %s and no other conversion: the title gets six strings.
        size_t conversions = 0;
        for (size_t i = 0; i < f.size(); ++i) {
            if (f[i] != '%') continue;
            ASSERT_LT(i + 1, f.size()) << lang.code << ": " << f;
            EXPECT_EQ(f[i + 1], 's') << lang.code << ": " << f;
            ++conversions;
            ++i;
        }
        EXPECT_EQ(conversions, 6u) << lang.code << ": " << f;
        ASSERT_NE(lang.new_title, nullptr) << lang.code;
        ASSERT_NE(lang.lost_title, nullptr) << lang.code;
        EXPECT_GT(std::strlen(lang.new_title), 0u) << lang.code;
        EXPECT_GT(std::strlen(lang.lost_title), 0u) << lang.code;
    }
}

TEST(TextTables, DeltaTitleNamesBothFilesWithDateAndTime) {
    for (const char* code : {"usa", "brd"}) {
        char buf[200];
        std::snprintf(buf, sizeof buf, language(code).delta_title, "a.vod", "5.01.2024", "9:05", "b.vod", "6.01.2024",
                      "23:30");
        const std::string t = buf;
        size_t pos = 0;
        for (const char* part : {"a.vod", "5.01.2024", "9:05", "b.vod", "6.01.2024", "23:30"}) {
            const size_t at = t.find(part, pos);
            ASSERT_NE(at, std::string::npos) << code << ": " << t << " lacks " << part;
            pos = at + std::strlen(part);
        }
    }
}

}  // namespace
