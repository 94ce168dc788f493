// dbprint find, run as a user would: patterns against the sample's printout
// (grep over the printed report is the reference), the character sets of
// the languages, exit statuses, hostile names, parallel searches.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "support/run_tool.h"
#include "support/testdb.h"

namespace {

namespace fs = std::filesystem;
using testsupport::dbprint_exe;
std::string q(const std::string& s) { return testsupport::quoted(s); }
using testsupport::read_file;
using testsupport::shell;
using testsupport::temp_path;
using testsupport::write_file;

std::string sample_db() {
    const char* d = std::getenv("DBPRINT_BINARY_DIR");
    return fs::absolute(std::string(d ? d : DBPRINT_TEST_BINARY_DIR) + "/sample/sample.db").string();
}

bool contains(const std::string& s, const std::string& part) { return s.find(part) != std::string::npos; }

// The sample as a site of the language in slot (item 10), its names' few
// accented letters made plain where the language's set lacks them.
std::string sample_in_language(int slot, bool plain_names) {
    std::string json = read_file(std::string(DBPRINT_TEST_SOURCE_DIR) + "/sample/sample.json");
    const std::string us = R"({"item": 10, "index1": 0, "words": [1]})";
    const size_t at = json.find(us);
    EXPECT_NE(at, std::string::npos) << "the sample's language record";
    if (at != std::string::npos)
        json.replace(at, us.size(), R"({"item": 10, "index1": 0, "words": [)" + std::to_string(slot) + "]}");
    if (plain_names) {
        for (const auto& [from, to] : {std::pair<std::string, std::string>{"é", "e"}, {"ë", "e"}, {"ö", "o"}}) {
            for (size_t p = json.find(from); p != std::string::npos; p = json.find(from, p))
                json.replace(p, from.size(), to);
        }
    }
    const std::string source = temp_path("sample-" + std::to_string(slot) + ".json");
    const std::string db = temp_path("sample-" + std::to_string(slot) + ".db");
    write_file(source, json);
    const auto r = shell(dbprint_exe() + " import " + q(source) + " -o " + q(db));
    EXPECT_EQ(r.status, 0) << r.err;
    return db;
}

// Counts by find against grep over the printout in UTF-8 (its lines without
// their trailing blanks, as find shows them).
TEST(Find, CountsAgreeWithGrepOverThePrintout) {
    ASSERT_TRUE(fs::exists(sample_db())) << "build the target sample_db";
    const std::string report = temp_path("sample.txt");
    ASSERT_EQ(
        shell(dbprint_exe() + " print --encoding utf-8 " + q(sample_db()) + " | sed 's/[ \\r]*$//' > " + q(report))
            .status,
        0);
    struct Case {
        std::string flags, pattern;
    };
    const Case cases[] = {
        {"", "698"},                  // a plain number: a fixed string inside
        {"", "^2[0-9]{2} "},          // anchored, with a repetition
        {"", "Rosa|Vogel"},           // alternation
        {"-i", "rosa|VOGEL"},         // and without regard to case
        {"-F", "[1411]"},             // brackets taken as they stand
        {"-F -i", "DO NOT DISTURB"},  // a fixed string of any case
        {"", "x{1000}"},              // nothing
        {"--short", "yes"},           // the short printout
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.flags + " " + c.pattern);
        const auto found = shell(dbprint_exe() + " find -c " + c.flags + " -e " + q(c.pattern) + " " + q(sample_db()));
        std::string source = report;
        if (c.flags == "--short") {
            source = temp_path("short.txt");
            shell(dbprint_exe() + " print --short --encoding utf-8 " + q(sample_db()) + " | sed 's/[ \\r]*$//' > " +
                  q(source));
        }
        const std::string grep_flags = c.flags == "--short"      ? "-E"
                                       : contains(c.flags, "-F") ? c.flags
                                                                 : "-E " + c.flags;
        const auto expected = shell("LC_ALL=C.UTF-8 grep -c " + grep_flags + " -e " + q(c.pattern) + " " + q(source));
        EXPECT_EQ(found.out, expected.out) << found.err;
        EXPECT_EQ(found.status, expected.out == "0\n" ? 1 : 0);
    }
}

// Each match stands under its section's name and the heading lines that
// introduce the section, once per section; JSON carries the same facts.
TEST(Find, MatchesStandUnderTheirHeadings) {
    const auto text = shell(dbprint_exe() + " find 'Sam Jones' " + q(sample_db()));
    ASSERT_EQ(text.status, 0) << text.err;
    EXPECT_EQ(text.out, "== " + sample_db() +
                            "\n"
                            "-- Terminal type / Name / Do not disturb\n"
                            "Number Terminal type       Name             Do not disturb\n"
                            "       [1411]              [1412]           [1413]\n"
                            "338    DECT                Sam Jones        off\n"
                            "458    analog              Sam Jones        off\n"
                            "698    DECT                Sam Jones        off\n");
    const auto json = shell(dbprint_exe() + " find --format json '^69[78] ' " + q(sample_db()));
    ASSERT_EQ(json.status, 0) << json.err;
    const nlohmann::json j = nlohmann::json::parse(json.out);
    EXPECT_EQ(j["version"], 1);
    const auto& d = j["databases"].at(0);
    EXPECT_EQ(d["file"], sample_db());
    ASSERT_EQ(d["matches"].size(), d["count"].get<size_t>());
    const auto& first = d["matches"].at(0);
    EXPECT_EQ(first["name"], "Call diversion");
    EXPECT_EQ(first["headings"], nlohmann::json::array({"Number Call diversion", "       [118]"}));
    EXPECT_EQ(first["line"], "697    698");
    // In the text form the second match of the section has no headings of its own.
    const auto two = shell(dbprint_exe() + " find '^69[78] ' " + q(sample_db()) + " | head -6");
    EXPECT_EQ(two.out, "== " + sample_db() +
                           "\n-- Call diversion\nNumber Call diversion\n       [118]\n697    698\n698    699\n");
}

// The pattern is UTF-8 and meets the printout decoded from the database's
// character set; -i folds the letters of each.
TEST(Find, MatchesInTheCharacterSetOfEachLanguage) {
    struct Case {
        int slot;
        bool plain_names;
        std::string flags, pattern, line;
    };
    const Case cases[] = {
        {15, false, "", "Nie przeszkadzać", "Nie przeszkadzać"},           // Polish, ISO-8859-2
        {18, true, "-i", "ΜΟΥΣΙΚΉ ΑΝΑΜΟΝΉΣ", "Μουσική αναμονής [1132]"},   // Greek, ISO-8859-7
        {17, true, "-i -F", "МУЗЫКА ПРИ", "Музыка при удержании [1132]"},  // Russian, ISO-8859-5
        {21, true, "", "保持音乐", "保持音乐 [1132]"},                     // Chinese, GBK
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pattern);
        const std::string db = sample_in_language(c.slot, c.plain_names);
        const auto r = shell(dbprint_exe() + " find " + c.flags + " -e " + q(c.pattern) + " " + q(db));
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_TRUE(contains(r.out, c.line)) << r.out;
        if (!c.flags.empty()) {
            // Without -i the capitals find nothing.
            const auto exact = shell(dbprint_exe() + " find -c -e " + q(c.pattern) + " " + q(db));
            EXPECT_EQ(exact.out, "0\n");
        }
    }
}

// Statuses as grep's: 0 found, 1 none, 2 trouble (even with matches elsewhere).
TEST(Find, ExitStatusesAndMessages) {
    const std::string db = q(sample_db());
    const std::string missing = temp_path("missing.db");
    struct Case {
        std::string args;
        int status;
        std::string message;  // in standard error
    };
    const Case cases[] = {
        {"Rosa " + db, 0, ""},
        {"no-such-text " + db, 1, ""},
        {"Rosa " + db + " " + q(missing), 2, missing + ": "},
        {"'[' " + db, 2, "invalid pattern"},
        {"\"$(printf '\\377')\" " + db, 2, "not UTF-8"},
        {"", 2, "PATTERN is required"},
        {"Rosa", 2, "no databases to search"},
        {"--format json --color=always Rosa " + db, 2, "--color applies to the text form"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args);
        const auto r = shell(dbprint_exe() + " find " + c.args);
        EXPECT_EQ(r.status, c.status) << r.err;
        if (!c.message.empty()) {
            EXPECT_TRUE(contains(r.err, c.message)) << r.err;
        }
        if (c.status == 2 && c.message.rfind(missing, 0) != 0) {
            EXPECT_EQ(r.out, "");
        }
    }
}

// Names from outside reach the terminal shown, never as they are, and stay
// valid JSON; the results of many databases keep the order given, however
// many workers search them.
TEST(Find, HostileNamesAndParallelSearches) {
    const std::string dir = temp_path("sites");
    fs::create_directories(dir);
    const std::string hostile = dir + "/bad\x1b[31m\nname.db";
    fs::copy_file(sample_db(), hostile);
    std::vector<std::string> dbs;
    for (int i = 0; i < 6; ++i) {
        dbs.push_back(dir + "/site" + std::to_string(i) + ".db");
        fs::copy_file(sample_db(), dbs.back());
    }
    const auto text = shell(dbprint_exe() + " find Sam " + q(hostile));
    EXPECT_EQ(text.status, 0);
    EXPECT_FALSE(contains(text.out, "\x1b")) << "an escape from the name reached the output";
    EXPECT_TRUE(contains(text.out, "bad\\x1b[31m\\x0aname.db")) << text.out;
    const auto json = shell(dbprint_exe() + " find --format json Sam " + q(hostile));
    EXPECT_EQ(nlohmann::json::parse(json.out)["databases"][0]["file"], hostile);
    EXPECT_FALSE(contains(json.out, "\x1b"));

    std::string args, list;
    for (size_t i = dbs.size(); i-- > 0;) args += " " + q(dbs[i]);  // not in the order of their names
    for (const std::string& db : dbs) list += db + "\n";
    write_file(dir + "/list.txt", list);
    const auto one = shell(dbprint_exe() + " find -j 1 -c 'Rosa|Sam'" + args);
    // Workers keep their results in a folder of their own, removed after.
    const std::string tmp = dir + "/tmp";
    fs::create_directories(tmp);
    const auto many = shell("TMPDIR=" + q(tmp) + " " + dbprint_exe() + " find -j 4 -c 'Rosa|Sam'" + args);
    EXPECT_TRUE(fs::is_empty(tmp));
    EXPECT_EQ(one.status, 0);
    EXPECT_EQ(many.out, one.out);
    EXPECT_TRUE(one.out.rfind(dbs.back() + ":", 0) == 0) << one.out;
    const auto full_one = shell(dbprint_exe() + " find -j 1 Sam" + args);
    const auto full_many = shell(dbprint_exe() + " find -j 3 Sam" + args);
    EXPECT_EQ(full_many.out, full_one.out);
    const auto listed = shell(dbprint_exe() + " find -c Sam --list " + q(dir + "/list.txt"));
    EXPECT_TRUE(listed.out.rfind(dbs.front() + ":", 0) == 0) << listed.out;
    EXPECT_EQ(std::count(listed.out.begin(), listed.out.end(), '\n'), static_cast<long>(dbs.size()));
}

// Colour marks the matches as grep does, and only when asked or on a terminal.
TEST(Find, ColourMarksTheMatch) {
    const std::string db = q(sample_db());
    for (const std::string& on : {std::string("--color=always"), std::string("--color")}) {
        // A bare --color takes no value: the pattern follows it.
        const auto always = shell(dbprint_exe() + " find " + on + " 'Sam Jones' " + db);
        EXPECT_TRUE(contains(always.out, "\x1b[1;31mSam Jones\x1b[m")) << on << ": " << always.out << always.err;
    }
    for (const std::string& quiet : {std::string(" --color=never"), std::string("")}) {
        const auto plain = shell("NO_COLOR=1 " + dbprint_exe() + " find" + quiet + " 'Sam Jones' " + db);
        EXPECT_FALSE(contains(plain.out, "\x1b")) << quiet;
    }
}

}  // namespace
