// The reports of the bundled sample database, byte for byte: the full and
// the short printout of sample/sample.json, its full printout in French and
// the delta printout against sample/sample-changed.json (also as the tool
// colours it), compared with tests/expected/*.txt.
//
// To regenerate the expected files on purpose: scripts/update-expected.sh
// (it runs this test with DBPRINT_UPDATE_EXPECTED=1, which writes them).
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utime.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "cdbio/tools/builder.h"
#include "cdbio/lib/databases.h"
#include "cdbio/tools/json_form.h"
#include "dbif/dbif.h"
#include "dbprint.h"
#include "engine/dispatch.h"
#include "engine/sections.h"
#include "core/line.h"
#include "print/print.h"
#include "support/run_tool.h"
#include "support/testdb.h"

namespace {

namespace fs = std::filesystem;
using testsupport::read_file;
using testsupport::temp_path;
using testsupport::write_file;

const std::string kSource = DBPRINT_TEST_SOURCE_DIR;

bool updating() {
    const char* v = std::getenv("DBPRINT_UPDATE_EXPECTED");
    return v != nullptr && *v != '\0' && std::string(v) != "0";
}

// The database file of a JSON source, written under dir/name.
std::string import_json(const std::string& json_path, const std::string& path) {
    cdbio::DbBuilder b;
    std::string error;
    EXPECT_TRUE(cdbio::from_json(read_file(json_path), b, error)) << json_path << ": " << error;
    EXPECT_TRUE(b.write(path, &error)) << error;
    return path;
}

// An open database, closed at the end of its scope.
struct OpenDb {
    uint32_t handle = 0;
    explicit OpenDb(const std::string& path) {
        std::string error;
        EXPECT_TRUE(cdbio::db_open(path, handle, error)) << path << ": " << error;
    }
    ~OpenDb() {
        if (handle != 0) cdbio::db_close(handle);
    }
    OpenDb(const OpenDb&) = delete;
    OpenDb& operator=(const OpenDb&) = delete;
};

std::string visible(const std::string& line) {
    std::string out;
    for (unsigned char c : line) {
        if (c == '\r') {
            out += "\\r";
        } else if (c == '\n') {
            out += "\\n";
        } else if (c < 0x20 || c >= 0x7F) {
            static const char* hex = "0123456789ABCDEF";
            out += "\\x";
            out += hex[c >> 4];
            out += hex[c & 15];
        } else {
            out += static_cast<char>(c);
        }
    }
    return out;
}

// Compares a report with its expected file (or writes the file when
// updating); on a difference names the first line that differs.
void expect_matches(const std::string& actual, const std::string& name) {
    const std::string path = kSource + "/tests/expected/" + name;
    if (updating()) {
        fs::create_directories(fs::path(path).parent_path());
        write_file(path, actual);
        std::printf("wrote %s (%zu bytes)\n", path.c_str(), actual.size());
        return;
    }
    ASSERT_TRUE(fs::exists(path)) << path << " is missing; run scripts/update-expected.sh";
    const std::string expected = read_file(path);
    if (expected == actual) return;

    // Lines end at LF; the CR stays in the line so that line endings compare too.
    size_t pos = 0, line = 1;
    while (true) {
        size_t e_end = expected.find('\n', pos), a_end = actual.find('\n', pos);
        std::string e = expected.substr(pos, e_end == std::string::npos ? std::string::npos : e_end + 1 - pos);
        std::string a = actual.substr(pos, a_end == std::string::npos ? std::string::npos : a_end + 1 - pos);
        if (e != a) {
            ADD_FAILURE() << name << " differs first at line " << line << "\n  expected: \"" << visible(e)
                          << "\"\n  actual:   \"" << visible(a) << "\"\n(" << expected.size() << " bytes expected, "
                          << actual.size() << " written; scripts/update-expected.sh regenerates on purpose)";
            return;
        }
        if (e_end == std::string::npos) break;
        pos = e_end + 1;
        ++line;
    }
    ADD_FAILURE() << name << " differs";
}

class SampleReports : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        dir_ = new std::string(fs::path(temp_path("golden")).string());
        fs::create_directories(*dir_);
        import_json(kSource + "/sample/sample.json", *dir_ + "/sample.db");
        import_json(kSource + "/sample/sample-changed.json", *dir_ + "/sample-changed.db");
    }
    static void TearDownTestSuite() {
        delete dir_;
        dir_ = nullptr;
    }
    static std::string* dir_;
};
std::string* SampleReports::dir_ = nullptr;

TEST_F(SampleReports, FullPrintout) {
    OpenDb db(*dir_ + "/sample.db");
    expect_matches(testsupport::print_report(db.handle, 0), "sample-full.txt");
}

// The sample as a French site: the language is the first word of item 10
// (index 0); 2 selects the French texts. Nothing else of the database changes.
TEST_F(SampleReports, FrenchFullPrintout) {
    std::string json = read_file(kSource + "/sample/sample.json");
    const std::string us = R"({"item": 10, "index1": 0, "words": [1]})";
    const size_t at = json.find(us);
    ASSERT_NE(at, std::string::npos) << "the sample's language record";
    json.replace(at, us.size(), R"({"item": 10, "index1": 0, "words": [2]})");
    const std::string source = *dir_ + "/sample-fra.json";
    write_file(source, json);
    OpenDb db(import_json(source, *dir_ + "/sample-fra.db"));
    expect_matches(testsupport::print_report(db.handle, 0), "sample-full-fra.txt");
}

TEST_F(SampleReports, ShortPrintout) {
    OpenDb db(*dir_ + "/sample.db");
    expect_matches(testsupport::print_report(db.handle, 1), "sample-short.txt");
}

// The title names the files as given and their modification times in local
// time: f runs in the test directory with TZ=UTC and the two databases
// stamped at fixed times, which keeps the title the same everywhere.
template <class F>
void at_fixed_times(const std::string& dir, F f) {
    const std::string old_tz = std::getenv("TZ") != nullptr ? std::getenv("TZ") : "";
    const bool had_tz = std::getenv("TZ") != nullptr;
    setenv("TZ", "UTC", 1);
    tzset();
    const fs::path cwd = fs::current_path();
    fs::current_path(dir);

    struct utimbuf first {
    }, second{};
    first.actime = first.modtime = 1715934600;    // 2024-05-17 08:30 UTC
    second.actime = second.modtime = 1717423500;  // 2024-06-03 14:05 UTC
    EXPECT_EQ(utime("sample.db", &first), 0);
    EXPECT_EQ(utime("sample-changed.db", &second), 0);
    f();
    fs::current_path(cwd);
    if (had_tz) {
        setenv("TZ", old_tz.c_str(), 1);
    } else {
        unsetenv("TZ");
    }
    tzset();
}

TEST_F(SampleReports, DeltaPrintout) {
    std::string report;
    at_fixed_times(*dir_, [&] {
        OpenDb a("sample.db"), b("sample-changed.db");
        const std::string out = *dir_ + "/delta.txt";
        EXPECT_EQ(PrintDeltaVOD(0, a.handle, b.handle, "sample.db", "sample-changed.db", out.c_str()), 1);
        report = read_file(out);
    });

    // What the changes must bring out: context headings, removed, added and
    // changed lines.
    EXPECT_NE(report.find("\r\n-- "), std::string::npos) << "no removed line";
    EXPECT_NE(report.find("\n-- "), std::string::npos);
    EXPECT_NE(report.find("Rosa Vogel"), std::string::npos) << "the renamed extension";
    EXPECT_NE(report.find("20        Analog trunk 8-port"), std::string::npos) << "the added board";
    expect_matches(report, "sample-delta.txt");
}

// The tool's coloured delta: the report's bytes with the colour of each part.
TEST_F(SampleReports, ColouredDeltaPrintout) {
    testsupport::ShellResult r;
    at_fixed_times(*dir_, [&] {
        r = testsupport::shell(testsupport::dbprint_exe() + " delta --color=always sample.db sample-changed.db", *dir_);
    });
    EXPECT_EQ(r.status, 1) << r.err;
    expect_matches(r.out, "sample-delta-color.txt");
}

// Every section of the full list that prints values shows some in the
// sample: its lines differ from those of a database that holds only the
// language and the country code. Sections that print headings only, and
// the few whose items have no format, may be alike.
constexpr uint16_t kHeadingOnly[] = {
    // no action: the heading is the row
    6,
    9,
    14,
    17,
    20,
    24,
    28,
    31,
    34,
    37,
    40,
    43,
    46,
    81,
    93,
    95,
    98,
    101,
    104,
    108,
    111,
    116,
    120,
    123,
    126,
    129,
    136,
    141,
    144,
    148,
    151,
    152,
    156,
    164,
    171,
    174,
    188,
    192,
    195,
    198,
    203,
    208,
    212,
    218,
    245,
    254,
    257,
    262,
    263,
    264,
    265,
    268,
    284,
    290,
    300,
    305,
    306,
    307,
    308,
    309,
    310,
    311,
    312,
    313,
    314,
    315,
    316,
    317,
    318,
    319,
    320,
    321,
    341,
    348,
    349,
    367,
    368,
    370,
    374,
    // an empty line after the heading
    7,
    10,
    15,
    18,
    21,
    25,
    29,
    32,
    35,
    38,
    41,
    44,
    47,
    49,
    51,
    53,
    55,
    57,
    59,
    61,
    63,
    65,
    67,
    69,
    71,
    73,
    75,
    82,
    92,
    96,
    99,
    102,
    105,
    109,
    113,
    117,
    119,
    124,
    127,
    130,
    137,
    139,
    142,
    145,
    149,
    154,
    157,
    165,
    167,
    172,
    175,
    177,
    179,
    181,
    189,
    191,
    194,
    197,
    229,
    246,
    248,
    250,
    255,
    258,
    260,
    266,
    269,
    285,
    291,
    301,
    325,
    327,
    329,
    331,
    333,
    335,
    342,
    351,
    353,
    355,
    357,
    359,
    361,
    363,
    365,
    371,
};
// Items 413, 414 and 442 to 445 are read but have no format: nothing to show.
constexpr uint16_t kNoFormat[] = {337, 338, 373};

using SectionLines = std::map<uint16_t, std::vector<std::pair<uint16_t, std::string>>>;

// The lines of a full run, by list entry.
SectionLines walk(uint32_t handle) {
    SectionLines lines;
    set_db_ptr(handle);
    prepare_run(0);
    start_report();
    lines[0].push_back({0, testsupport::line_text()});
    do {
        build_row();
        lines[cursor().entry].push_back({cursor().row, testsupport::line_text()});
    } while (advance_cursor());
    return lines;
}

TEST_F(SampleReports, EverySectionWithValuesShowsSome) {
    cdbio::DbBuilder bare;
    bare.setting("country_code", 1);
    bare.words(10, 0, kNoIndex, {1});
    testsupport::TestDb empty(bare);
    OpenDb sample(*dir_ + "/sample.db");

    const SectionLines with = walk(sample.handle), without = walk(empty.handle());
    ASSERT_EQ(with.size(), kFullListSize);
    auto listed = [](const auto& ids, uint16_t id) {
        return std::find(std::begin(ids), std::end(ids), id) != std::end(ids);
    };
    std::vector<uint16_t> alike;
    for (const auto& [entry, rows] : with) {
        const uint16_t id = full_list[entry];
        if (listed(kHeadingOnly, id) || listed(kNoFormat, id)) continue;
        if (rows == without.at(entry)) alike.push_back(id);
    }
    EXPECT_TRUE(alike.empty()) << "sections without values in the sample: " << ::testing::PrintToString(alike);
}

}  // namespace
