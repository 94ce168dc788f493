// The languages with texts of their own: each holds every text of the English
// base, translated (no English left over where the language has its own
// word), in the character set of the language.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <initializer_list>
#include <set>
#include <string>
#include <vector>

#include "langstr/charset.h"
#include "langstr/langstr.h"

namespace {

// One language's compiled-in texts, gathered so that the tests can loop over kinds instead of
// naming each variable. arrays and sizes run in the order of kArrayKinds and strings in that of
// kStringKinds, so an index k means the same kind in all of them. Index 0 has to stay texte,
// because the lists of shared words hold texte numbers and the tests apply them to arrays[0]
// alone.
struct Tables {
    const char* code;
    const LangstrTexts* arrays[5];
    uint32_t sizes[5];
    const char* strings[3];
};

// These names serve the failure messages, and their count bounds the loops over Tables, so a new
// kind needs an entry here, in the members of Tables and in TABLES_OF, at the same place in each.
constexpr const char* kArrayKinds[] = {"texte", "call_texte", "info_texte", "day_texts", "month_texts"};
constexpr const char* kStringKinds[] = {"co_titel_neu", "co_titel_delta", "co_lost"};

// Builds one Tables entry by pasting the code onto the variable names: for brd it takes texte_brd,
// texte_brd_size, co_lost_brd and so on, with "brd" as the code. The trailing comma lets
// LANGSTR_CODES put the entries one after another inside the braces of kAll.
#define TABLES_OF(code)                                                                                       \
    Tables{#code,                                                                                             \
           {&texte_##code, &call_texte_##code, &info_texte_##code, &day_texts_##code, &month_texts_##code},   \
           {texte_##code##_size, call_texte_##code##_size, info_texte_##code##_size, day_texts_##code##_size, \
            month_texts_##code##_size},                                                                       \
           {co_titel_neu_##code, co_titel_delta_##code, co_lost_##code}},
const Tables kAll[] = {LANGSTR_CODES(TABLES_OF)};
#undef TABLES_OF

// Compares by content and returns a reference into kAll, which stays valid for the whole run. An
// unknown code throws, so a misspelt code in kOwn fails the test that looks it up instead of being
// passed over.
const Tables& tables(const std::string& code) {
    for (const Tables& t : kAll)
        if (code == t.code) return t;
    throw std::runtime_error("no language " + code);
}

// A texte number and the exact text expected there. EveryBaseTextIsTranslated uses only the
// number, to excuse the text from being translated; SharedWordsAreTheEnglishWords uses the text,
// to prove that the excuse still holds.
struct Same {
    uint16_t n;
    const char* text;
};

// texte numbers that may read the same in every language: codes, units, marks.
constexpr Same kNeutral[] = {
    {419, "P"},    {532, "PIN"},  {596, "ISDN"},   {643, "a/b"},    {645, "S2M"},   {652, "DSS1"},
    {653, "QSIG"}, {722, "ISDN"}, {723, "SIP"},    {954, "UP0"},    {1313, "FSK"},  {1338, "DECT"},
    {1353, "["},   {1354, "]"},   {1422, "25 Hz"}, {1423, "50 Hz"}, {1517, "VoIP"},
};

// A language with texts of its own, and the words it shares with English.
struct Own {
    // Has to be a code that kAll knows, since tables() looks it up.
    const char* code;
    // An initializer_list refers to its array and does not own it. The arrays here live as long as
    // kOwn and kTurkishShared, both at namespace scope; a list copied out of a temporary Own would
    // dangle.
    std::initializer_list<Same> same;
};

// The words the Turkish texts share with English.
const std::initializer_list<Same> kTurkishShared = {
    {560, "Port"},      {566, "No."},        {569, "No"},     {630, "analog"}, {721, "analog"}, {783, "normal"},
    {874, "9600 baud"}, {875, "19200 baud"}, {966, "normal"}, {1068, "modem"}, {1300, "Port"},
};

// An empty list, as for fin, is a statement too: apart from the neutral numbers, no texte of that
// language may equal the English one. The order within a list is free, because the numbers go into
// a set. The base itself has no entry, as it would fail the comparison with itself.
const Own kOwn[] = {
    {"brd",
     {{443, "Name"},
      {521, "Parameter"},
      {560, "Port"},
      {626, "parallel"},
      {630, "analog"},
      {721, "analog"},
      {777, "Follow me"},
      {783, "normal"},
      {811, "Name"},
      {860, "Index"},
      {936, "Name"},
      {966, "normal"},
      {1230, "Index"},
      {1259, "Pos."},
      {1300, "Port"},
      {1426, "Firmware"}}},
    {"ndl",
     {{513, "Protocol"},   {521, "Parameter"},  {582, "Type"},   {625, "fax"},    {626, "parallel"},  {639, "macro"},
      {641, "headset"},    {656, "master"},     {657, "slave"},  {731, "open"},   {857, "Contact"},   {860, "Index"},
      {874, "9600 baud"},  {875, "19200 baud"}, {923, "Suffix"}, {924, "Prefix"}, {1068, "modem"},    {1096, "direct"},
      {1123, "Voicemail"}, {1178, "open"},      {1230, "Index"}, {1259, "Pos."},  {1426, "Firmware"}, {1661, "Route"}}},
    {"dan", {{521, "Parameter"}, {560, "Port"},     {582, "Type"},       {625, "fax"},       {626, "parallel"},
             {630, "analog"},    {641, "headset"},  {656, "master"},     {657, "slave"},     {721, "analog"},
             {783, "normal"},    {799, "regional"}, {863, "tone"},       {874, "9600 baud"}, {875, "19200 baud"},
             {966, "normal"},    {1068, "modem"},   {1123, "Voicemail"}, {1259, "Pos."},     {1300, "Port"},
             {1426, "Firmware"}}},
    {"nor",
     {{521, "Parameter"},
      {560, "Port"},
      {582, "Type"},
      {630, "analog"},
      {656, "master"},
      {657, "slave"},
      {721, "analog"},
      {783, "normal"},
      {799, "regional"},
      {863, "tone"},
      {874, "9600 baud"},
      {875, "19200 baud"},
      {966, "normal"},
      {1068, "modem"},
      {1259, "Pos."},
      {1300, "Port"}}},
    {"swe",
     {{521, "Parameter"},
      {560, "Port"},
      {625, "fax"},
      {630, "analog"},
      {641, "headset"},
      {656, "master"},
      {721, "analog"},
      {783, "normal"},
      {799, "regional"},
      {860, "Index"},
      {874, "9600 baud"},
      {875, "19200 baud"},
      {924, "Prefix"},
      {966, "normal"},
      {1068, "modem"},
      {1230, "Index"},
      {1259, "Pos."},
      {1300, "Port"},
      {1426, "Firmware"}}},
    {"fin", {}},
    {"fra", {{503, "Date"},   {560, "Port"},      {582, "Type"},      {892, "Notification"}, {600, "public"},
             {625, "fax"},    {639, "macro"},     {650, "Intrusion"}, {754, "total"},        {760, "Mode"},
             {783, "normal"}, {800, "local"},     {857, "Contact"},   {860, "Index"},        {966, "normal"},
             {968, "long"},   {1061, "Minutes"},  {1068, "modem"},    {1096, "direct"},      {1228, "Destination"},
             {1230, "Index"}, {1244, "variable"}, {1259, "Pos."},     {1300, "Port"},        {1428, "Mode"},
             {1661, "Route"}}},
    {"spa",
     {{619, "no"},
      {620, "no"},
      {625, "fax"},
      {639, "macro"},
      {754, "total"},
      {771, "manual"},
      {783, "normal"},
      {799, "regional"},
      {800, "local"},
      {966, "normal"},
      {1244, "variable"},
      {1259, "Pos."},
      {1426, "Firmware"},
      {1827, "virtual"}}},
    {"itl",
     {{619, "no"},
      {620, "no"},
      {625, "fax"},
      {639, "macro"},
      {874, "9600 baud"},
      {875, "19200 baud"},
      {1068, "modem"},
      {1259, "Pos."},
      {1426, "Firmware"}}},
    {"por",
     {{625, "fax"},
      {639, "macro"},
      {754, "total"},
      {771, "manual"},
      {783, "normal"},
      {799, "regional"},
      {800, "local"},
      {966, "normal"},
      {1068, "modem"},
      {1259, "Pos."},
      {1426, "Firmware"},
      {1827, "virtual"}}},
    {"kat",
     {{513, "Protocol"},
      {560, "Port"},
      {619, "no"},
      {620, "no"},
      {625, "fax"},
      {639, "macro"},
      {754, "total"},
      {760, "Mode"},
      {771, "manual"},
      {783, "normal"},
      {799, "regional"},
      {800, "local"},
      {924, "Prefix"},
      {966, "normal"},
      {1244, "variable"},
      {1259, "Pos."},
      {1300, "Port"},
      {1428, "Mode"},
      {1827, "virtual"}}},
    {"tur", kTurkishShared},
    // The Latin-1 transcription of the Turkish texts shares the same words.
    {"tlk", kTurkishShared},
    {"rom", {{513, "Protocol"},   {560, "Port"},   {625, "fax"},     {639, "macro"},     {754, "total"},
             {771, "manual"},     {783, "normal"}, {857, "Contact"}, {860, "Index"},     {874, "9600 baud"},
             {875, "19200 baud"}, {924, "Prefix"}, {966, "normal"},  {1017, "operator"}, {1068, "modem"},
             {1096, "direct"},    {1230, "Index"}, {1300, "Port"},   {1426, "Firmware"}, {1827, "virtual"}}},
    {"chn", {}},
    {"lit", {}},
    {"let", {}},
    {"est",
     {{559, "Number"},
      {560, "Port"},
      {670, "Number"},
      {1060, "Number"},
      {1068, "modem"},
      {1119, "number"},
      {1300, "Port"}}},
    {"rus", {}},
    {"bgr", {}},
    {"mkd", {}},
    {"src", {}},
    {"srl", {{560, "Port"}, {1068, "modem"}, {1300, "Port"}}},
    {"gre", {{874, "9600 baud"}, {875, "19200 baud"}}},
    {"pol", {{560, "Port"}, {1068, "modem"}, {1300, "Port"}}},
    {"tsc",
     {{560, "Port"},
      {625, "fax"},
      {860, "Index"},
      {1068, "modem"},
      {1230, "Index"},
      {1300, "Port"},
      {1426, "Firmware"}}},
    {"slo",
     {{521, "Parameter"},
      {560, "Port"},
      {625, "fax"},
      {860, "Index"},
      {1068, "modem"},
      {1230, "Index"},
      {1300, "Port"}}},
    {"hun",
     {{560, "Port"},
      {625, "fax"},
      {860, "Index"},
      {874, "9600 baud"},
      {875, "19200 baud"},
      {1068, "modem"},
      {1230, "Index"},
      {1300, "Port"},
      {1426, "Firmware"}}},
    {"cro", {{560, "Port"}, {1068, "modem"}, {1300, "Port"}}},
    {"slw", {{521, "Parameter"}, {1068, "modem"}}},
};

const char* const kBase = "usa";

// The tests read the source file as well as the compiled tables, because only the file shows
// whether a language inherits and what its head comment says.
std::string text_file(const std::string& code) {
    return std::string(DBPRINT_TEST_SOURCE_DIR) + "/langstr/texts/" + code + ".tsv";
}

// Whether the text file of a code takes its entries from another language.
bool inherits(const std::string& code) {
    // A file that does not open is reported by the check below, yet the function goes on, reads no
    // line and returns false, as for a language with texts of its own.
    std::ifstream in(text_file(code));
    EXPECT_TRUE(in) << code;
    std::string line;
    while (std::getline(in, line))
        if (line.rfind("inherit\t", 0) == 0) return true;
    return false;
}

TEST(OwnTexts, EveryFileWithoutInheritanceIsListed) {
    // The base starts out as listed: it has texts of its own but nothing to share them with.
    std::set<std::string> listed{kBase};
    for (const Own& o : kOwn) {
        listed.insert(o.code);
        EXPECT_FALSE(inherits(o.code)) << o.code << " is listed with own texts but inherits";
    }
    // The other direction: the loop above starts from kOwn and finds entries that inherit, this
    // one starts from the compiled languages and finds those that kOwn lacks.
    for (const Tables& t : kAll)
        if (!inherits(t.code)) {
            EXPECT_TRUE(listed.count(t.code)) << t.code << " has own texts but no list of shared words";
        }
}

TEST(OwnTexts, EveryBaseTextIsTranslated) {
    const Tables& base = tables(kBase);
    for (const Own& o : kOwn) {
        const Tables& lang = tables(o.code);
        // Neutral and shared numbers are merged afresh for each language, so a word excused for
        // one is not excused for the next: 560, "Port", may stay in brd but not in fin.
        std::set<uint16_t> allowed;
        for (const Same& s : kNeutral) allowed.insert(s.n);
        for (const Same& s : o.same) allowed.insert(s.n);
        for (size_t k = 0; k < std::size(kArrayKinds); ++k)
            for (uint32_t n = 0; n < base.sizes[k]; ++n) {
                const std::string en = (*base.arrays[k])[n];
                // Comes before the size check, so a language's array may be shorter than the
                // base's where only empty English texts follow.
                if (en.empty()) continue;
                // Fatal, because the next statement indexes the array with n. It ends the whole
                // test, so the languages after this one are not looked at in that run.
                ASSERT_LT(n, lang.sizes[k]) << o.code << " " << kArrayKinds[k] << " " << n << " missing";
                const std::string t = (*lang.arrays[k])[n];
                EXPECT_FALSE(t.empty()) << o.code << " " << kArrayKinds[k] << " " << n << " missing";
                // Placed after the check for an empty text: an excused number may read like
                // English but must not be missing. The k == 0 keeps the excuse to texte, as the
                // same number in another array is a different text.
                if (k == 0 && allowed.count(static_cast<uint16_t>(n))) continue;
                // Compares bytes, so a difference in case alone already counts as translated.
                EXPECT_NE(t, en) << o.code << " " << kArrayKinds[k] << " " << n << " is the English text";
            }
        // The single strings have no list of exceptions: each must be filled and differ from the
        // base.
        for (size_t k = 0; k < std::size(kStringKinds); ++k) {
            EXPECT_GT(std::strlen(lang.strings[k]), 0u) << o.code << " " << kStringKinds[k];
            EXPECT_STRNE(lang.strings[k], base.strings[k]) << o.code << " " << kStringKinds[k] << " is English";
        }
    }
}

// A word listed as shared must still be the English word: the lists stay
// exact. A language may still have a word of its own for a neutral one (the
// French RNIS for ISDN).
TEST(OwnTexts, SharedWordsAreTheEnglishWords) {
    const Tables& base = tables(kBase);
    for (const Same& s : kNeutral) EXPECT_STREQ((*base.arrays[0])[s.n], s.text) << kBase << " texte " << s.n;
    for (const Own& o : kOwn) {
        const Tables& lang = tables(o.code);
        for (const Same& s : o.same) {
            // Guards the indexing below; the lists are written by hand and could name a number
            // past the end of the array.
            ASSERT_LT(s.n, lang.sizes[0]) << o.code << " " << s.n;
            // The language and the base are both held to the listed text. If either changes, say
            // 560 in swe no longer being "Port", the entry fails and has to leave the list, so
            // that no stale excuse hides an untranslated text.
            EXPECT_STREQ((*lang.arrays[0])[s.n], s.text) << o.code << " texte " << s.n;
            EXPECT_STREQ((*base.arrays[0])[s.n], s.text) << kBase << " texte " << s.n;
        }
    }
}

// Every text is whole characters of its language's set: printable single
// bytes, and in GBK lead bytes each with its trail.
TEST(OwnTexts, EveryCharacterIsInTheLanguagesSet) {
    // Runs over kAll, not kOwn, so the base and the inheriting languages are checked as well.
    for (const Tables& t : kAll) {
        const langstr::Charset set = langstr::kLanguages[langstr::language_number(t.code)].charset;
        auto check = [&](const char* text, const std::string& what) {
            // Read as unsigned char, since plain char may be signed and would turn bytes from 0x80
            // up into negative values.
            for (const auto* p = reinterpret_cast<const unsigned char*>(text); *p; ++p) {
                // Lead bytes are taken first, and only in GBK, so that a pair is judged as one
                // character and its trail never reaches the single-byte check. Reading p[1] stays
                // within the string: *p is not 0, so p[1] is at worst the terminator.
                if (set == langstr::Charset::gbk && langstr::gbk_lead(*p)) {
                    EXPECT_TRUE(langstr::gbk_trail(p[1])) << t.code << " " << what << ": lead byte without its trail";
                    // Steps onto the trail, and the loop's own step then moves past it. If the
                    // lead is the last byte, p stays put, so that the loop's step lands on the
                    // terminator and not beyond it.
                    if (p[1] != 0) ++p;
                    continue;
                }
                // The cast to int makes the message show the byte's number instead of a raw
                // character.
                EXPECT_TRUE(langstr::printable_byte(set, *p)) << t.code << " " << what << ": byte " << int(*p);
            }
        };
        for (size_t k = 0; k < std::size(kArrayKinds); ++k)
            for (uint32_t n = 0; n < t.sizes[k]; ++n)
                check((*t.arrays[k])[n], std::string(kArrayKinds[k]) + " " + std::to_string(n));
        for (size_t k = 0; k < std::size(kStringKinds); ++k) check(t.strings[k], kStringKinds[k]);
    }
}

// A language without texts of its own inherits the English base and says at
// the head of its file why (the letters that the report's character set
// lacks); the British texts are English of their own kind.
TEST(OwnTexts, InheritingFilesSayWhy) {
    for (const Tables& t : kAll) {
        const std::string code = t.code;
        // gbr is left out because its file may hold entries of its own beside the inheritance.
        if (!inherits(code) || code == "gbr") continue;
        std::ifstream in(text_file(code));
        std::string line, head;
        std::vector<std::string> entries;
        while (std::getline(in, line)) {
            if (line.rfind("#", 0) == 0) {
                // Only comments before the first entry count as the head. The first two
                // characters, "# ", are dropped, and the min keeps a bare "#" from making substr
                // throw. Joining the lines with a space lets the phrase sought below be found even
                // where it wraps from one line to the next.
                if (entries.empty()) head += line.substr(std::min(line.size(), size_t{2})) + " ";
            } else if (!line.empty()) {
                entries.push_back(line);
            }
        }
        EXPECT_NE(head.find("the English texts apply"), std::string::npos) << code << ": " << head;
        // The whole list is compared, so a second entry fails, and so does inheriting from a
        // language other than usa.
        EXPECT_EQ(entries, std::vector<std::string>{"inherit\tusa"}) << code << " has texts of its own";
    }
}

}  // namespace
