// The language text tables: the tables that langstr exports, the slots of
// text_tables, the language of a database, the bounded text copy, and the
// compiler of the text files.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <set>
#include <string_view>
#include <string>
#include <vector>

#include "cdbio/tools/builder.h"
#include "langstr/langstr.h"
#include "support/testdb.h"
#include "support/text_fixture.h"
#include "text/text_tables.h"

using cdbio::DbBuilder;
using testsupport::FixtureTexts;
using testsupport::TestDb;

namespace {

// ---------------------------------------------------------------------------
// The exported tables

struct Export {
    // The macros below fill these from their two tokens: for texte and usa the kind is "texte",
    // the code "usa", the table &texte_usa and the size texte_usa_size.
    std::string code;
    std::string kind;
    const void* table;  // the array, or the string that the variable holds
    uint32_t size;      // arrays only
    bool array;
};

// Takes the address of the exported object, so a table can later be compared by identity with the
// pointer in text_tables.
#define EXPORT_ARRAY(kind, code) Export{#code, #kind, &kind##_##code, kind##_##code##_size, true},
// Takes the value of the exported pointer, not its address, because text_tables holds the string
// itself for these kinds. Size 0 marks that there is no array to index.
#define EXPORT_STRING(kind, code) Export{#code, #kind, kind##_##code, 0, false},
// clang-format off
#define EXPORT_CODE(code)                                                                   \
    EXPORT_ARRAY(texte, code) EXPORT_ARRAY(call_texte, code) EXPORT_ARRAY(info_texte, code) \
    EXPORT_ARRAY(day_texts, code) EXPORT_ARRAY(month_texts, code)                           \
    EXPORT_STRING(co_titel_neu, code) EXPORT_STRING(co_titel_delta, code) EXPORT_STRING(co_lost, code)
// clang-format on

const std::vector<Export>& exports() {
    // Built at the first call and kept until the process ends, so the references that find_export
    // returns stay valid.
    static const std::vector<Export> all = {LANGSTR_CODES(EXPORT_CODE)};
    return all;
}

const Export& find_export(const std::string& kind, const std::string& code) {
    for (const Export& e : exports())
        if (e.kind == kind && e.code == code) return e;
    // A kind or code that does not exist is a mistake in the test itself; the exception makes
    // googletest fail that test.
    throw std::runtime_error("no export " + kind + "_" + code);
}

// Counts the %s conversions of a title. The character after each % is skipped whatever it is, so
// %% is passed as a pair: "100%% %s" gives 1, and "%%s" gives 0 because its s is plain text.
int count_title_strings(const std::string& t) {
    int n = 0;
    for (size_t i = 0; i + 1 < t.size(); ++i) {
        if (t[i] != '%') continue;
        if (t[i + 1] == 's') ++n;
        ++i;
    }
    return n;
}

TEST(LangstrExports, All256TablesAreUsable) {
    const auto& all = exports();
    // 32 codes times 8 kinds, five of them arrays and three strings. The sets below check that no
    // kind and code pair occurs twice.
    ASSERT_EQ(all.size(), 256u);
    std::set<std::string> names, codes;
    for (const Export& e : all) {
        names.insert(e.kind + "_" + e.code);
        codes.insert(e.code);
        ASSERT_NE(e.table, nullptr) << e.kind << "_" << e.code;
        if (e.array) {
            ASSERT_GE(e.size, 1u);
            // Every text begins and ends (with its NUL) within the block.
            const auto* a = static_cast<const LangstrTexts*>(e.table);
            // The block must have a last byte before that byte can be read, so this check has to
            // stop the test when it fails.
            ASSERT_GE(a->block_size, 1u);
            EXPECT_EQ(a->block[a->block_size - 1], '\0');
            // Each text's span is the number of its bytes before its first 0 or 0xFF.
            ASSERT_NE(a->spans, nullptr) << e.kind << "_" << e.code;
            for (uint32_t n = 0; n < e.size; ++n) {
                // An offset inside a block that ends with a NUL guarantees that the string_view
                // below finds its terminator without leaving the block. A bad offset must
                // therefore end the test before the text is read.
                ASSERT_LT(a->offsets[n], a->block_size) << e.kind << "_" << e.code << "[" << n << "]";
                const std::string_view t((*a)[n]);
                // find gives npos when there is no 0xFF, and the inner min then falls back to the
                // full length. The outer one caps the span at 255: a text of 300 plain bytes is
                // expected to have span 255, and "ab" followed by 0xFF and "cd" has span 2.
                const size_t span = std::min<size_t>(std::min(t.find('\xFF'), t.size()), 255);
                EXPECT_EQ(a->spans[n], span) << e.kind << "_" << e.code << "[" << n << "]";
            }
        }
    }
    EXPECT_EQ(names.size(), 256u);
    EXPECT_EQ(codes.size(), 32u);
    // Every language has a usable delta title.
    for (const Export& e : all) {
        if (e.kind == "co_titel_delta") {
            EXPECT_EQ(count_title_strings(static_cast<const char*>(e.table)), 6) << e.code;
        }
    }
}

// ---------------------------------------------------------------------------
// text_tables

// The code whose tables fill each slot.
const char* const kSlotCodes[kFilledSlots] = {
    "brd", "usa", "fra", "gbr", "spa", "itl", "ndl", "por", "fin", "tsc", "dan", "swe",
    "nor", "tur", "tlk", "pol", "hun", "rus", "gre", "slo", "cro", "chn", "lit", "let",
    "est", "slw", "kat", "brd", "gbr", "rom", "bgr", "mkd", "src", "srl",
};

// Names every TextKind as its exports are named, so that a slot can be looked up by find_export. A
// new kind needs a row here; the size check in the next test fails until it has one.
const std::map<TextKind, std::string> kKindNames = {
    {kind_co_lost, "co_lost"},       {kind_co_titel_delta, "co_titel_delta"}, {kind_day_texts, "day_texts"},
    {kind_call_texte, "call_texte"}, {kind_month_texts, "month_texts"},       {kind_info_texte, "info_texte"},
    {kind_texte, "texte"},           {kind_co_titel_neu, "co_titel_neu"},
};

TEST(TextTables, InitFillsSlots0To33OfEveryKind) {
    init_text_tables();
    init_text_tables();  // filling again stores the same values
    ASSERT_EQ(kKindNames.size(), size_t{kTextKindCount});
    for (const auto& [kind, name] : kKindNames) {
        for (size_t s = 0; s < kFilledSlots; ++s) {
            const Export& e = find_export(name, kSlotCodes[s]);
            // Compares addresses, not texts: the slot must hold the exported table itself. For the
            // string kinds the expected size is 0, as EXPORT_STRING sets it.
            EXPECT_EQ(text_tables[kind][s], e.table) << name << " slot " << s;
            EXPECT_EQ(text_table_sizes[kind][s], e.size) << name << " slot " << s;
        }
        for (size_t s = kFilledSlots; s < kLanguageSlots; ++s)
            EXPECT_EQ(text_tables[kind][s], nullptr) << name << " slot " << s;
        // Codes brd and gbr fill two slots each, which is how 32 codes make 34 filled slots. The
        // repeated slots share one table and hold no copy.
        EXPECT_EQ(text_tables[kind][27], text_tables[kind][0]);
        EXPECT_EQ(text_tables[kind][28], text_tables[kind][3]);
    }
}

TEST(TextTables, LookupsAreBoundsChecked) {
    FixtureTexts texts;
    // The highest number set decides the size, so the fixture table has the six entries 0 to 5.
    // Number 6 is the first one outside it, and 0xFFFF is the largest that the type can hold.
    texts.set(5, "five");
    EXPECT_STREQ(table_text(kind_texte, 0, 5), "five");
    EXPECT_STREQ(table_text(kind_texte, 0, 6), "");  // past the array
    EXPECT_STREQ(table_text(kind_texte, 0, 0xFFFF), "");
    EXPECT_STREQ(table_text(kind_texte, 40, 5), "");          // no such slot
    EXPECT_STREQ(table_text(kind_co_titel_delta, 0, 0), "");  // not an array
    // Puts the real tables into the filled slots again while the fixture is still alive; its
    // destructor later clears the slots and fills them once more.
    init_text_tables();
    EXPECT_STREQ(table_text(kind_texte, 35, 1353), "");  // empty slot
    EXPECT_STREQ(texte_text(0xFFFF), "");
}

// ---------------------------------------------------------------------------
// copy_text

TEST(CopyText, StopsAtTheLimitOrAtTheFirst0OrFF) {
    struct Case {
        std::string src;
        uint8_t limit;
        uint8_t count;
        std::string stored;  // the bytes written, terminator included
    };
    // The limit counts stored bytes, terminator included, while the result counts only the
    // characters before it: "abc" with limit 4 stores four bytes and returns 3, with limit 3 it
    // stores three and returns 3. Literals are split after \xFF because the hex escape would
    // otherwise take in the c and d that follow.
    const Case cases[] = {
        {"abc", 0, 0, ""},     // nothing stored
        {"abc", 3, 3, "abc"},  // as long as the limit: no terminator
        {"abcdef", 3, 3, "abc"},
        {"abc", 4, 3, std::string("abc\0", 4)},
        {"abc", 10, 3, std::string("abc\0", 4)},
        {"ab\xFF"
         "cd",
         10, 2, "ab\xFF"},  // 0xFF ends the text and is stored
        {"ab\xFF"
         "cd",
         2, 2, "ab"},
        {"\xFF", 1, 0, "\xFF"},
        {"", 5, 0, std::string("\0", 1)},
        {"\xE4\xFE~ ", 8, 4, std::string("\xE4\xFE~ \0", 5)},  // high bytes are ordinary
    };
    for (const Case& c : cases) {
        uint8_t dst[32];
        // A filler value that occurs in none of the cases shows which bytes were written. The last
        // check of the loop reads the byte just behind the expected ones, so a single byte too
        // many is noticed.
        std::fill(std::begin(dst), std::end(dst), 0xA5);
        std::string src = c.src + std::string(1, '\0');
        uint8_t k = copy_text(reinterpret_cast<const uint8_t*>(src.data()), dst, c.limit);
        EXPECT_EQ(k, c.count) << c.src << "/" << int(c.limit);
        EXPECT_EQ(std::string(reinterpret_cast<char*>(dst), c.stored.size()), c.stored) << c.src;
        EXPECT_EQ(dst[c.stored.size()], 0xA5) << c.src << "/" << int(c.limit);
    }
}

// ---------------------------------------------------------------------------
// The language of a database

DbBuilder language_db(int index) {
    DbBuilder b;
    // A negative index leaves item 10 out altogether, which is not the same database as one that
    // stores 0. The two bytes behind the index differ from it, so that a read from the wrong
    // position gives a wrong language.
    if (index >= 0) b.bytes(10, 0, kNoIndex, {static_cast<uint8_t>(index), 0x55, 0x66}, 1);
    return b;
}

std::string texte_of(uint16_t n) {
    uint8_t buf[64];
    // A text that reaches the limit of 48 gets no terminator, so the string is built from the
    // returned count and not by looking for a NUL.
    uint8_t k = copy_texte(n, buf, 48);
    return std::string(reinterpret_cast<char*>(buf), k);
}

TEST(Language, IndexSelectsTheSlot) {
    FixtureTexts texts;
    // All slots get a text, also those that init_text_tables leaves empty. Indexes 34 and 39 are
    // still expected to give slot0, which shows that the index itself decides the fallback and not
    // whether the slot has a table.
    for (uint8_t s = 0; s < kLanguageSlots; ++s) texts.set_in_slot(s, 7, "slot" + std::to_string(s));
    struct Case {
        int index;  // byte 0 of item 10, -1: no item 10
        uint8_t read;
        std::string text;
    };
    const Case cases[] = {
        {-1, 0, "slot0"},  {0, 0, "slot0"},   {1, 1, "slot1"},   {27, 27, "slot27"},  {33, 33, "slot33"},
        {34, 34, "slot0"}, {39, 39, "slot0"}, {40, 40, "slot0"}, {255, 255, "slot0"},
    };
    for (const Case& c : cases) {
        TestDb db(language_db(c.index));
        db.select();
        // The index is read back as stored, without the fallback: 255 stays 255 here, and only the
        // text lookups below turn it into slot 0.
        EXPECT_EQ(read_language_index(), c.read) << c.index;
        EXPECT_EQ(texte_of(7), c.text) << c.index;
        EXPECT_STREQ(texte_text(7), c.text.c_str()) << c.index;
    }
}

TEST(Language, EachLookupUsesTheSelectedDatabase) {
    FixtureTexts texts;
    texts.set_in_slot(0, 9, "Ja").set_in_slot(1, 9, "Yes");
    // Both databases stay open together, so only select decides which one a lookup reads.
    TestDb usa(language_db(1));
    TestDb brd(language_db(-1));
    usa.select();
    EXPECT_EQ(texte_of(9), "Yes");
    // A language kept from the first lookup would still answer "Yes" here. Switching back
    // afterwards checks the same in the other direction.
    brd.select();
    EXPECT_EQ(texte_of(9), "Ja");
    usa.select();
    EXPECT_EQ(texte_of(9), "Yes");
}

TEST(Language, RealTablesPerIndex) {
    init_text_tables();
    struct Case {
        int index;
        const char* code;
    };
    // Index 27 leads to brd again and 28 to gbr, as in kSlotCodes; 33 is the last filled slot, and
    // both a missing item and 40 fall back to brd.
    const Case cases[] = {{-1, "brd"}, {0, "brd"}, {1, "usa"}, {27, "brd"}, {28, "gbr"}, {33, "srl"}, {40, "brd"}};
    for (const Case& c : cases) {
        TestDb db(language_db(c.index));
        db.select();
        const Export& texte = find_export("texte", c.code);
        const auto& texts = *static_cast<const LangstrTexts*>(texte.table);
        for (uint16_t n : std::initializer_list<uint16_t>{419, 1353, 1354}) {
            // Tables differ in length between languages, and a number past the end reads as an
            // empty text.
            const char* expected = n < texte.size ? texts[n] : "";
            // On two char pointers EXPECT_EQ compares addresses, so for a number inside the table
            // the lookup must return the table's own text and not a copy.
            EXPECT_EQ(texte_text(n), expected) << c.index << " text " << n;
            // The cut at 48 matches the limit that texte_of passes to copy_texte.
            EXPECT_EQ(texte_of(n), std::string(expected).substr(0, 48)) << c.index << " text " << n;
        }
        EXPECT_EQ(get_delta_title(), find_export("co_titel_delta", c.code).table) << c.index;
    }
}

// ---------------------------------------------------------------------------
// The text compiler

namespace fs = std::filesystem;

#define CODE_NAME(code) #code,
// Expands the same code list as exports, so a language added to LANGSTR_CODES gets its input file
// in run_gen without a change here.
const char* const kCodes[] = {LANGSTR_CODES(CODE_NAME)};
#undef CODE_NAME

struct GenRun {
    // Stays -1 when the compiler could not be started or was ended by a signal; otherwise it is
    // the exit status.
    int status = -1;
    std::string output;  // stderr and stdout
    fs::path texts, out;
};

// Runs the compiler on a directory of a file per code: usa holds one text and
// the title, every other code inherits usa, unless files says otherwise
// (an empty content with omit removes the file; other names add files).
GenRun run_gen(const std::map<std::string, std::string>& files, const std::set<std::string>& omit = {}) {
    GenRun r;
    r.texts = testsupport::temp_path("texts");
    // Only the path is chosen and the directory is not made. If it exists after a run, the
    // compiler created it, and the tests of failing input rely on that.
    r.out = testsupport::temp_path("out");
    fs::create_directories(r.texts);
    std::map<std::string, std::string> all;
    for (const char* code : kCodes) all[code] = "inherit\tusa\n";
    // The base that all other codes inherit by default: one text and a title with the required six
    // %s. A case that replaces usa therefore changes what every code without its own content
    // receives.
    all["usa"] = "texte\t1\tone\nco_titel_delta\t0\t%s %s %s / %s %s %s\n";
    // Runs after the defaults so that a test's content replaces them; a name that is no code is
    // added as a further file.
    for (const auto& [name, content] : files) all[name] = content;
    for (const auto& [name, content] : all)
        if (!omit.count(name)) testsupport::write_file((r.texts / (name + ".tsv")).string(), content);

    // The compiler sits in the build tree beside the tests' directory.
    const char* bin = std::getenv("DBPRINT_BINARY_DIR");
    // Without the variable the build directory is derived from the running test: /b/tests/x gives
    // /b after two steps up.
    fs::path build = bin ? fs::path(bin) : fs::read_symlink("/proc/self/exe").parent_path().parent_path();
    std::string gen = (build / "langstr" / "langstr_gen").string();
    std::string charmaps = (build / "langstr" / "charmaps").string();
    // Error output is joined to standard output because popen reads only the latter, and the
    // messages under test may come on either.
    std::string cmd = "'" + gen + "' '" + r.texts.string() + "' '" + charmaps + "' '" + r.out.string() + "' 2>&1";
    FILE* p = popen(cmd.c_str(), "r");
    if (p == nullptr) return r;
    char buf[512];
    while (size_t n = fread(buf, 1, sizeof buf, p)) r.output.append(buf, n);
    // pclose waits for the compiler and gives its wait status. The loop above has read to the end
    // of the output first, so the compiler cannot be left blocked on a full pipe.
    int st = pclose(p);
    r.status = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
    return r;
}

TEST(TextCompiler, MalformedFilesFailWithFileAndLine) {
    struct Case {
        const char* name;
        std::string file;  // code whose content is replaced
        std::string content;
        std::string message;  // expected after "<dir>/"
    };
    const std::string title = "co_titel_delta\t0\t%s %s %s %s %s %s\n";
    const Case cases[] = {
        {"unknown kind", "brd", "# c\n\ntext\t1\tx\n", "brd.tsv:3: unknown kind 'text'"},
        {"missing text field", "brd", "texte\t1\n", "brd.tsv:1: expected KIND<TAB>NUMBER<TAB>TEXT"},
        {"number not digits", "brd", "texte\tx1\ty\n", "brd.tsv:1: bad text number 'x1'"},
        {"negative number", "brd", "texte\t-1\ty\n", "brd.tsv:1: bad text number '-1'"},
        {"number too large", "brd", "texte\t65536\ty\n", "brd.tsv:1: bad text number '65536'"},
        {"empty number", "brd", "texte\t\ty\n", "brd.tsv:1: bad text number ''"},
        {"string kind number", "brd", "co_lost\t1\tx\n", "brd.tsv:1: co_lost takes the number 0, not 1"},
        {"duplicate", "brd", "texte\t1\ta\n# x\ntexte\t1\tb\n", "brd.tsv:3: duplicate entry texte 1 (first at line 1)"},
        {"tab in text", "brd", "texte\t1\ta\tb\n", "brd.tsv:1: control character U+0009 in a text"},
        {"control char", "brd", "texte\t1\ta\x01\n", "brd.tsv:1: control character U+0001 in a text"},
        {"U+007F", "brd", "texte\t1\t\x7F\n", "brd.tsv:1: control character U+007F in a text"},
        {"U+0080", "pol", "texte\t1\t\xC2\x80\n", "pol.tsv:1: control character U+0080 in a text"},
        {"U+00FF", "brd", "texte\t1\t\xC3\xBF\n",
         "brd.tsv:1: character U+00FF '\xC3\xBF' is the byte 0xFF in ISO-8859-1, which ends a text"},
        {"euro sign", "brd", "texte\t1\t\xE2\x82\xAC\n",
         "brd.tsv:1: character U+20AC '\xE2\x82\xAC' is not in ISO-8859-1, the set of brd"},
        {"Polish in Latin-1", "usa", "texte\t1\tpo\xC5\x82\n",
         "usa.tsv:1: character U+0142 '\xC5\x82' is not in ISO-8859-1, the set of usa"},
        {"Cyrillic dzhe", "srl", "texte\t1\t\xD1\x9F\n", "srl.tsv:1: character U+045F '\xD1\x9F' is not in ISO-8859-2"},
        {"Cyrillic dzhe is 0xFF", "src", "texte\t1\t\xD1\x9F\n",
         "src.tsv:1: character U+045F '\xD1\x9F' is the byte 0xFF in ISO-8859-5, which ends a text"},
        {"Greek in Cyrillic", "rus", "texte\t1\t\xCE\xB1\n",
         "rus.tsv:1: character U+03B1 '\xCE\xB1' is not in ISO-8859-5"},
        {"euro sign in GBK", "chn", "texte\t1\t\xE2\x82\xAC\n",
         "chn.tsv:1: character U+20AC '\xE2\x82\xAC' is not in GBK, the set of chn"},
        {"Turkish dotless i in Latin-1", "kat", "inherit\ttur\n",
         "tur.tsv:1: character U+0131 '\xC4\xB1' is not in ISO-8859-1, the set of kat (inherited by kat)"},
        {"latin-1 byte", "brd", "texte\t1\tGr\xFC\xDF\n", "brd.tsv:1: invalid UTF-8"},
        {"truncated sequence", "brd", "texte\t1\ta\xC3\n", "brd.tsv:1: invalid UTF-8"},
        {"overlong", "brd", "texte\t1\t\xC0\xAF\n", "brd.tsv:1: invalid UTF-8"},
        {"inherit unknown", "brd", "inherit\txyz\n", "brd.tsv:1: inherit of unknown language code 'xyz'"},
        {"inherit late", "brd", "texte\t1\ta\ninherit\tusa\n", "brd.tsv:2: inherit must come before every entry"},
        {"inherit self", "brd", "inherit\tbrd\n", "brd.tsv:1: inherit cycle brd -> brd"},
        {"inherit cycle", "usa", "inherit\tfra\n", "usa.tsv:1: inherit cycle usa -> fra -> usa"},
        {"title five", "usa", "co_titel_delta\t0\t%s %s %s %s %s\n",
         "usa.tsv:1: co_titel_delta needs exactly six %s, has 5"},
        {"title seven", "usa", "co_titel_delta\t0\t%s%s%s%s%s%s%s\n",
         "usa.tsv:1: co_titel_delta needs exactly six %s, has 7"},
        {"title other conversion", "usa", "co_titel_delta\t0\t%s %s %s %s %s %s %d\n",
         "usa.tsv:1: co_titel_delta allows only %s and %% as conversions"},
        {"title width", "usa", "co_titel_delta\t0\t%-9s %s %s %s %s %s\n",
         "usa.tsv:1: co_titel_delta allows only %s and %% as conversions"},
        {"title lone percent", "usa", "co_titel_delta\t0\t%s %s %s %s %s %s %\n",
         "usa.tsv:1: co_titel_delta allows only %s and %% as conversions"},
        {"not a code", "xyz", "texte\t1\ta\n", "xyz.tsv:0: not a language code: xyz"},
    };
    for (const Case& c : cases) {
        // The tur file is replaced in every case, though only the kat case needs it: the dotless i
        // is valid for tur and fails when kat inherits it. The message then names the file and
        // line that hold the text, and adds the code that inherited it.
        GenRun r = run_gen({{c.file, c.content}, {"tur", "texte\t1\t\xC4\xB1\n"}});
        EXPECT_EQ(r.status, 1) << c.name << "\n" << r.output;
        // Looks for the message anywhere in the output, since one bad file can cause further
        // messages for the codes that inherit it. Some expected texts give only the start of a
        // longer message.
        EXPECT_NE(r.output.find(r.texts.string() + "/" + c.message), std::string::npos) << c.name << "\n" << r.output;
        EXPECT_FALSE(fs::exists(r.out)) << c.name << ": nothing is written";
    }
}

TEST(TextCompiler, MissingFileOfACode) {
    GenRun r = run_gen({}, {"spa"});
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.output.find(r.texts.string() + "/spa.tsv:0: missing file of language code spa"), std::string::npos)
        << r.output;
}

TEST(TextCompiler, ReportsEveryErrorOfEveryFile) {
    GenRun r = run_gen({{"brd", "bad\t1\tx\ntexte\t2\tok\ntexte\tz\tq\n"}, {"fra", "texte\t1\t\x01\n"}});
    EXPECT_EQ(r.status, 1);
    for (const char* m : {"/brd.tsv:1: ", "/brd.tsv:3: ", "/fra.tsv:1: "})
        EXPECT_NE(r.output.find(m), std::string::npos) << m << "\n" << r.output;
    EXPECT_EQ(r.output.find("/brd.tsv:2:"), std::string::npos) << r.output;
}

TEST(TextCompiler, InheritanceOverridesAndLatin1Bytes) {
    // A chain of three: fra inherits gbr, which inherits usa. The gbr file has CRLF line ends and
    // fra starts with a byte order mark, and neither may end up in a text or hide the inherit
    // line. Text 6 has an empty text field, which is allowed, unlike a missing one.
    GenRun r = run_gen({
        {"usa",
         "# English\n\ntexte\t1\tone\ntexte\t2\ttwo\ntexte\t3\tthree\n"
         "co_titel_delta\t0\t100%% %s %s %s / %s %s %s\nco_lost\t0\tlost\n"},
        {"gbr", "inherit\tusa\r\ntexte\t2\tgbr two\r\n"},
        {"fra",
         "\xEF\xBB\xBFinherit\tgbr\ntexte\t3\tGr\xC3\xBC\xC3\x9F\xC3\xBE\"\\ \ntexte\t6\t\nday_texts\t1\tlundi\n"},
    });
    ASSERT_EQ(r.status, 0) << r.output;
    std::string fra = testsupport::read_file((r.out / "langstr_fra.cpp").string());
    // Inherited through gbr from usa, overridden in gbr and in fra.
    EXPECT_NE(fra.find("/* 1 */ \"one\" \"\\000\""), std::string::npos) << fra;
    EXPECT_NE(fra.find("/* 2 */ \"gbr two\" \"\\000\""), std::string::npos) << fra;
    // The letters become octal escapes of their Latin-1 bytes: U+00FC is 0xFC, written \374. The
    // quote and the backslash are escaped for C++, and the blank at the end of the text is kept.
    EXPECT_NE(fra.find("/* 3 */ \"Gr\\374\\337\\376\\\"\\\\ \" \"\\000\""), std::string::npos) << fra;
    // The size is the highest number plus one: 6 gives 7, although text 6 is empty and 4 and 5
    // have no entry. For day_texts the only entry 1 gives 2, and a kind without entries still has
    // size 1.
    EXPECT_NE(fra.find("const uint32_t texte_fra_size = 7;"), std::string::npos) << fra;
    EXPECT_NE(fra.find("const uint32_t day_texts_fra_size = 2;"), std::string::npos) << fra;
    EXPECT_NE(fra.find("const uint32_t call_texte_fra_size = 1;"), std::string::npos) << fra;
    EXPECT_NE(fra.find("const char* const co_lost_fra = \"lost\";"), std::string::npos) << fra;
    EXPECT_NE(fra.find("const char* const co_titel_neu_fra = \"\";"), std::string::npos) << fra;
    // The title keeps its %% as written, because the pair stands for one percent sign only when
    // the title is used as a format.
    EXPECT_NE(fra.find("co_titel_delta_fra = \"100%% %s %s %s / %s %s %s\";"), std::string::npos) << fra;
    std::string srl = testsupport::read_file((r.out / "langstr_srl.cpp").string());
    // The default srl file inherits usa directly, so the override made in gbr must not reach it.
    EXPECT_NE(srl.find("/* 2 */ \"two\" \"\\000\""), std::string::npos) << srl;
    EXPECT_EQ(srl.find("gbr two"), std::string::npos) << srl;
    EXPECT_TRUE(fs::exists(r.out / "langstr_brd.cpp"));
}

// Each language's texts in its own character set; tlk transcribes the
// Turkish letters that Latin-1 lacks.
TEST(TextCompiler, EachLanguageInItsCharacterSet) {
    // The inputs are UTF-8 and the results are bytes of each language's own set: the Polish
    // U+0142, two bytes in the file, becomes the single byte 0xB3, written \263. The tlk file has
    // no texts of its own, so it shows that an inherited text is encoded for the language that
    // receives it.
    GenRun r = run_gen({
        {"pol", "texte\t1\tza\xC5\xBC\xC3\xB3\xC5\x82\xC4\x87\n"},  // zażółć
        {"rus", "texte\t1\t\xD0\xA2\xD0\xB5\xD1\x81\xD1\x82\n"},    // Тест
        {"gre", "texte\t1\t\xCE\x91\xCE\xB2\xCE\xB3\n"},            // Αβγ
        {"chn", "texte\t1\t\xE4\xB8\xAD\xE6\x96\x87\n"},            // 中文
        {"tur",
         "texte\t1\t\xC4\xB1\xC5\x9F \xC4\x9F\xC4\xB0\xC5\x9E\xC4\x9E \xC3\xA7\xC3\xB6\xC3\xBC\n"},  // ış ğİŞĞ çöü
        {"tlk", "inherit\ttur\n"},
        {"rom", "texte\t1\t\xC8\x99\n"},          // ș
        {"lit", "texte\t1\t\xC4\x97\xC5\xB3\n"},  // ėų
    });
    ASSERT_EQ(r.status, 0) << r.output;
    struct Case {
        const char* code;
        const char* literal;
    };
    // The backslashes are doubled because the generated source contains the escapes as text. For
    // tlk the six letters missing from Latin-1 turn into plain ones, giving "is gISG", while the
    // last three keep the bytes they have for tur.
    const Case cases[] = {
        {"pol", "za\\277\\363\\263\\346"},
        {"rus", "\\302\\325\\341\\342"},
        {"gre", "\\301\\342\\343"},
        {"chn", "\\326\\320\\316\\304"},
        {"tur", "\\375\\376 \\360\\335\\336\\320 \\347\\366\\374"},
        {"tlk", "is gISG \\347\\366\\374"},
        {"rom", "\\272"},
        {"lit", "\\353\\370"},
    };
    for (const Case& c : cases) {
        std::string src = testsupport::read_file((r.out / ("langstr_" + std::string(c.code) + ".cpp")).string());
        // The search includes the number comment and the closing terminator, so a text with extra
        // bytes before or after the expected ones does not match.
        EXPECT_NE(src.find("/* 1 */ \"" + std::string(c.literal) + "\" \"\\000\""), std::string::npos) << c.code << "\n"
                                                                                                       << src;
    }
}

}  // namespace
