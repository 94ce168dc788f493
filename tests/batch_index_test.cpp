// Batches of deltas in every form and of HTML printouts, with their index:
// each report as the single job writes it, index.json's facts as the pair's
// own delta tells them, and index.html in a real browser (links, sorting,
// filters, hostile names, 500 pairs).
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <set>
#include <string>
#include <vector>

#include "support/run_tool.h"
#include "support/testdb.h"

namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using testsupport::dbprint_exe;
using testsupport::read_file;
using testsupport::shell;
using testsupport::temp_path;
using testsupport::write_file;

// Quotes one word for a command line, so that paths with spaces or shell characters stay one
// argument.
std::string q(const std::string& s) { return testsupport::quoted(s); }

// Finds a file in the build tree's sample folder. The environment variable wins over the directory
// compiled in, so a moved build tree can still be tested. The result is absolute, taken from the
// test process's own working directory.
std::string built(const std::string& name) {
    const char* d = std::getenv("DBPRINT_BINARY_DIR");
    return fs::absolute(std::string(d ? d : DBPRINT_TEST_BINARY_DIR) + "/sample/" + name).string();
}

// Three pairs in dir: site1 differs (the sample and its changed copy),
// site2 is alike, site3's new file is no database.
std::vector<std::string> three_pairs(const std::string& dir) {
    // Also creates dir itself when it is not there yet.
    fs::create_directories(dir + "/a");
    fs::create_directories(dir + "/b");
    // copy_file without options throws if the target exists, so this helper needs a folder that
    // does not hold these files yet.
    for (int i = 1; i <= 3; ++i) fs::copy_file(built("sample.db"), dir + "/a/site" + std::to_string(i) + ".db");
    // The changed copy is made by the tool itself, by importing the edited JSON form of the
    // sample.
    const auto r =
        shell(dbprint_exe() + " import " + q(std::string(DBPRINT_TEST_SOURCE_DIR) + "/sample/sample-changed.json") +
              " -o " + q(dir + "/b/site1.db"));
    // EXPECT rather than ASSERT: the ASSERT macros return without a value, which a function
    // returning a vector cannot do.
    EXPECT_EQ(r.status, 0) << r.err;
    fs::copy_file(built("sample.db"), dir + "/b/site2.db");
    write_file(dir + "/b/site3.db", "not a database\n");
    std::vector<std::string> pairs;
    // The pairs are relative, such as "a/site1.db=b/site1.db", so they hold for commands run with
    // dir as their working directory.
    for (int i = 1; i <= 3; ++i)
        pairs.push_back("a/site" + std::to_string(i) + ".db=b/site" + std::to_string(i) + ".db");
    return pairs;
}

// Puts a space before each quoted word, so the result can follow an option directly; an empty list
// gives an empty string.
std::string joined(const std::vector<std::string>& v) {
    std::string s;
    for (const std::string& x : v) s += " " + q(x);
    return s;
}

// "2024-05-17T08:30:00Z"
bool is_utc_time(const std::string& s) {
    const std::string shape = "dddd-dd-ddTdd:dd:ddZ";
    if (s.size() != shape.size()) return false;
    for (size_t i = 0; i < s.size(); ++i) {
        // The cast matters because isdigit is undefined for negative char values, which bytes
        // above 0x7F can be.
        if (shape[i] == 'd' ? !std::isdigit(static_cast<unsigned char>(s[i])) : s[i] != shape[i]) return false;
    }
    return true;
}

// Each form's reports are the single pair's, byte for byte; the index
// tells status, counts and sections as the pair's JSON delta does.
TEST(BatchIndex, DeltaBatchesInEveryFormWithTheirIndex) {
    const std::string dir = temp_path("forms");
    const std::vector<std::string> pairs = three_pairs(dir);
    // The reference for all three forms: the index's counts and section names are held against
    // this one JSON delta, whichever form the batch writes.
    const json pair1 = json::parse(shell(dbprint_exe() + " delta --format json a/site1.db b/site1.db", dir).out);
    // Section names expected in the index: those with at least one removed, added or changed
    // entry, in order of first appearance and without repeats. A section with an empty title and
    // id 12 counts as "Section 12".
    std::vector<std::string> touched;
    for (const json& s : pair1["sections"]) {
        if (s["removed"].get<int>() + s["added"].get<int>() + s["changed"].get<int>() == 0) continue;
        std::string name = s["title"].get<std::string>();
        if (name.empty()) name = "Section " + std::to_string(s["id"].get<int>());
        if (std::find(touched.begin(), touched.end(), name) == touched.end()) touched.push_back(name);
    }
    // With no touched section, the comparison of section lists below would prove nothing.
    ASSERT_FALSE(touched.empty());

    struct Case {
        std::string form, extension, single;  // single: the options of the one-pair run
    };
    // The text case leaves the single run without --format while its batch names the form, so the
    // comparison also pins text as the default of delta.
    const Case cases[] = {{"text", ".txt", ""}, {"html", ".html", "--format html"}, {"json", ".json", "--format json"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.form);
        const std::string out = "out-" + c.form;
        const auto r = shell(dbprint_exe() + " delta --out-dir " + out + " --format " + c.form + joined(pairs), dir);
        EXPECT_EQ(r.status, 2) << "a failed pair is trouble";
        EXPECT_TRUE(r.err.find("1 alike, 1 differ, 1 failed") != std::string::npos) << r.err;
        // Stops at site2, since the pair of site3 fails and has no report to compare.
        for (int i = 1; i <= 2; ++i) {
            const std::string site = "site" + std::to_string(i);
            const auto single =
                shell(dbprint_exe() + " delta " + c.single + " a/" + site + ".db b/" + site + ".db", dir);
            // The single run writes its report to standard output; the batch puts the same bytes
            // in a file named after the site.
            EXPECT_EQ(read_file(dir + "/" + out + "/" + site + c.extension), single.out) << site;
        }
        EXPECT_FALSE(fs::exists(dir + "/" + out + "/site3" + c.extension));

        const json index = json::parse(read_file(dir + "/" + out + "/index.json"));
        EXPECT_EQ(index["format"], "dbprint-index");
        EXPECT_EQ(index["version"], 1);
        EXPECT_EQ(index["kind"], "delta");
        EXPECT_EQ(index["form"], c.form);
        const json& e = index["entries"];
        // Must stop the test on a mismatch, because the entries are indexed up to e[2] below and
        // operator[] on a const array does not check its range.
        ASSERT_EQ(e.size(), 3u);
        // Entries follow the order of the arguments and keep the paths as they were given, not
        // made absolute.
        EXPECT_EQ(e[0]["old"]["file"], "a/site1.db");
        EXPECT_EQ(e[0]["new"]["file"], "b/site1.db");
        EXPECT_TRUE(is_utc_time(e[0]["old"]["modified"].get<std::string>())) << e[0]["old"];
        EXPECT_EQ(e[0]["status"], "differ");
        EXPECT_EQ(e[0]["removed"], pair1["totals"]["removed"]);
        EXPECT_EQ(e[0]["added"], pair1["totals"]["added"]);
        EXPECT_EQ(e[0]["changed"], pair1["totals"]["changed"]);
        // Compared as lists, so the order of the names counts as well.
        EXPECT_EQ(e[0]["sections"].get<std::vector<std::string>>(), touched);
        EXPECT_EQ(e[0]["report"], "site1" + c.extension);
        EXPECT_EQ(e[0]["size"], fs::file_size(dir + "/" + out + "/site1" + c.extension));
        // An alike pair still gets a report, compared above for site2; just its list of sections
        // is empty.
        EXPECT_EQ(e[1]["status"], "alike");
        EXPECT_EQ(e[1]["sections"], json::array());
        EXPECT_EQ(e[2]["status"], "failed");
        // The message has to name the file that could not be read, here the new one of the pair.
        EXPECT_TRUE(e[2]["message"].get<std::string>().find("b/site3.db") != std::string::npos) << e[2];
        EXPECT_TRUE(e[2]["report"].is_null());
        // The page carries the same document.
        const std::string page = read_file(dir + "/" + out + "/index.html");
        EXPECT_TRUE(page.find("\"dbprint-index\"") != std::string::npos);
    }
}

// A print batch takes single files instead of pairs, so each entry describes one "database" where
// a delta has "old" and "new". The unreadable third file makes the status 2 but does not keep the
// other two from being printed.
TEST(BatchIndex, PagesOfAPrintBatchHaveAnIndex) {
    const std::string dir = temp_path("pages");
    three_pairs(dir);
    const auto r = shell(dbprint_exe() + " print --out-dir pages --format html a/site1.db a/site2.db b/site3.db", dir);
    EXPECT_EQ(r.status, 2) << r.err;
    const json index = json::parse(read_file(dir + "/pages/index.json"));
    EXPECT_EQ(index["kind"], "print");
    ASSERT_EQ(index["entries"].size(), 3u);
    const json& first = index["entries"][0];
    EXPECT_EQ(first["database"]["file"], "a/site1.db");
    EXPECT_EQ(first["status"], "printed");
    EXPECT_EQ(first["language"], "usa");
    EXPECT_EQ(first["report"], "site1.html");
    EXPECT_EQ(first["size"], fs::file_size(dir + "/pages/site1.html"));
    EXPECT_EQ(read_file(dir + "/pages/site1.html"), shell(dbprint_exe() + " print --format html a/site1.db", dir).out);
    EXPECT_EQ(index["entries"][2]["status"], "failed");
    // A text batch stays as it was: reports only.
    EXPECT_EQ(shell(dbprint_exe() + " print --out-dir texts a/site1.db", dir).status, 0);
    EXPECT_FALSE(fs::exists(dir + "/texts/index.json"));
}

// With the html form, a pair named index.db would get the report index.html, the very name of the
// index page. The run has to refuse this before it creates the output folder, hence the check that
// "out" does not exist.
TEST(BatchIndex, NoReportTakesThePlaceOfTheIndex) {
    const std::string dir = temp_path("clash");
    fs::create_directories(dir + "/a");
    fs::create_directories(dir + "/b");
    fs::copy_file(built("sample.db"), dir + "/a/index.db");
    fs::copy_file(built("sample.db"), dir + "/b/index.db");
    const auto r = shell(dbprint_exe() + " delta --out-dir out --format html a/index.db=b/index.db", dir);
    EXPECT_EQ(r.status, 2);
    EXPECT_TRUE(r.err.find("the index") != std::string::npos) << r.err;
    EXPECT_FALSE(fs::exists(dir + "/out"));
}

// The rows of the page as the browser built them: status and name, in order.
struct PageRow {
    std::string status, name;
};

// Undoes the HTML escapes. "&amp;" has to come last: "&amp;lt;" stands for the text "&lt;", and
// replacing the ampersand first would turn it into "<".
std::string unescaped(std::string s) {
    const std::pair<const char*, const char*> entities[] = {
        {"&lt;", "<"}, {"&gt;", ">"}, {"&quot;", "\""}, {"&#39;", "'"}, {"&amp;", "&"}};
    for (const auto& [from, to] : entities) {
        // The search goes on one past the replaced spot, so the new character does not join what
        // follows into another entity: "&amp;amp;" becomes "&amp;" and stays so.
        for (size_t at = s.find(from); at != std::string::npos; at = s.find(from, at + 1))
            s.replace(at, std::string(from).size(), to);
    }
    return s;
}

// Text for an address's fragment.
std::string percent_encoded(const std::string& s) {
    std::string out;
    // Going through unsigned char keeps bytes above 0x7F positive, so each gives exactly two hex
    // digits, and hex[4] has room for '%', the digits and the closing zero. For example "A/b"
    // becomes "A%2Fb".
    for (unsigned char c : s) {
        if (std::isalnum(c) || c == '-' || c == '_' || c == '.') {
            out += static_cast<char>(c);
        } else {
            char hex[4];
            std::snprintf(hex, sizeof hex, "%%%02X", c);
            out += hex;
        }
    }
    return out;
}

// The value of every attribute that follows each lead ("<a href=\"") in dom.
std::vector<std::string> values_after(const std::string& dom, const std::string& lead) {
    std::vector<std::string> out;
    for (size_t at = dom.find(lead); at != std::string::npos; at = dom.find(lead, at + 1)) {
        // A value ends at the next double quote, which relies on quotes inside values being
        // written as entities. Values are returned still escaped.
        const size_t begin = at + lead.size(), end = dom.find('"', begin);
        if (end == std::string::npos) break;
        out.push_back(dom.substr(begin, end - begin));
    }
    return out;
}

// Pairs the n-th row class with the n-th data-name, so it relies on each row with a class also
// having a name. The lead for names starts with the quote that closes the attribute before it.
// Should the lists differ in length, the extra values are dropped.
std::vector<PageRow> page_rows(const std::string& dom) {
    std::vector<PageRow> rows;
    const std::vector<std::string> statuses = values_after(dom, "<tr class=\"");
    const std::vector<std::string> names = values_after(dom, "\" data-name=\"");
    for (size_t i = 0; i < statuses.size() && i < names.size(); ++i) rows.push_back({statuses[i], unescaped(names[i])});
    return rows;
}


// The expected numbers follow from the pairs made here: 10 fail, 100 of the numbered ones differ,
// 390 are alike, and the hostile pair differs too. That makes 501 rows, 101 of them differing.
TEST(BatchIndexBrowser, LinksSortingFiltersAndHostileNames) {
    const std::string dir = temp_path("browser");
    fs::create_directories(dir + "/a");
    fs::create_directories(dir + "/b");
    // 500 pairs of small databases: every fifth differs, every fiftieth fails.
    std::string list;
    const std::string small = dir + "/small.db", other = dir + "/other.db";
    ASSERT_TRUE(testsupport::named_entry_db("Anna").write(small));
    ASSERT_TRUE(testsupport::named_entry_db("Berta").write(other));
    for (int i = 0; i < 500; ++i) {
        char name[32];
        std::snprintf(name, sizeof name, "site%03d.db", i);
        fs::copy_file(small, dir + "/a/" + name);
        // The numbers 7, 57 up to 457 are not divisible by five, so no pair is meant both to fail
        // and to differ.
        if (i % 50 == 7)
            write_file(dir + "/b/" + name, "broken");
        else
            fs::copy_file(i % 5 == 0 ? other : small, dir + "/b/" + name);
        list += std::string("a/") + name + "=b/" + name + "\n";
    }
    // A name that would be markup, quotes and a control character.
    const std::string hostile = "x<img src=q onerror=alert(1)>\"'&\x01.db";
    fs::copy_file(small, dir + "/a/" + hostile);
    fs::copy_file(other, dir + "/b/" + hostile);
    list += "a/" + hostile + "\tb/" + hostile + "\n";  // a tab between them: the name holds '='.
    write_file(dir + "/pairs.txt", list);
    const auto r = shell(dbprint_exe() + " delta --out-dir out --format html --list pairs.txt", dir);
    ASSERT_EQ(r.status, 2) << r.err;

    const std::string page = "file://" + dir + "/out/index.html";
    // Loads the page with the given fragment, which carries the sorting and filters, and returns
    // the document as it stands after the scripts ran. Each call names a profile folder of its
    // own.
    auto dom_of = [&](const std::string& fragment, const std::string& profile) {
        return shell(testsupport::chromium(dir + "/" + profile) + " --dump-dom " + q(page + fragment), dir).out;
    };
    const std::string dom = dom_of("", "p1");
    const std::vector<PageRow> rows = page_rows(dom);
    ASSERT_EQ(rows.size(), 501u) << dom.substr(0, 2000);
    // Failed ones first, then those that differ, then the alike.
    EXPECT_EQ(rows.front().status, "failed");
    // The ten failed pairs fill rows 0 to 9, so row 10 is the first that differs.
    EXPECT_EQ(rows[10].status, "differ");
    EXPECT_EQ(rows.back().status, "alike");
    // Checks the grouping over the whole table, where the lines above look at three rows.
    EXPECT_TRUE(std::is_sorted(rows.begin(), rows.end(), [](const PageRow& a, const PageRow& b) {
        auto rank = [](const std::string& s) { return s == "failed" ? 0 : s == "differ" ? 1 : 2; };
        return rank(a.status) < rank(b.status);
    }));
    // The hostile name is text, never markup.
    EXPECT_EQ(dom.find("<img"), std::string::npos);
    // Position 2 is right after "a/", so the name must come back with its markup characters as
    // plain text.
    EXPECT_TRUE(std::any_of(rows.begin(), rows.end(), [&](const PageRow& p) { return p.name.find("x<img") == 2; }));
    // Every link leads to a report in the folder.
    size_t links = 0;
    for (const std::string& value : values_after(dom, "<a href=\"")) {
        ++links;
        // The link is encoded twice, so it is undone in reverse: first the HTML entities, then the
        // percent codes, which gives the file's name on disk.
        std::string href = unescaped(value), file;
        for (size_t i = 0; i < href.size(); ++i) {
            // Needs two more characters after the '%'. With "%3C" the digits give '<', and i moves
            // on by two here and by one in the loop.
            if (href[i] == '%' && i + 2 < href.size()) {
                file += static_cast<char>(std::stoi(href.substr(i + 1, 2), nullptr, 16));
                i += 2;
            } else {
                file += href[i];
            }
        }
        EXPECT_TRUE(fs::is_regular_file(dir + "/out/" + file)) << href;
    }
    // The ten failed pairs have no report and so no link, which leaves 491.
    EXPECT_EQ(links, 501u - 10u);

    // Sorted by name, last first; filtered by status and by section.
    const std::vector<PageRow> by_name = page_rows(dom_of("#sort=old&dir=desc", "p2"));
    ASSERT_EQ(by_name.size(), 501u);
    // 'x' sorts after 's', so the hostile name leads in descending order. The full comparison also
    // shows that its quotes, ampersand and control character come through the page unchanged.
    EXPECT_EQ(by_name.front().name, "a/" + hostile);
    // The zero-padded numbers make text order the same as number order.
    EXPECT_EQ(by_name[1].name, "a/site499.db");
    EXPECT_EQ(by_name.back().name, "a/site000.db");
    const std::string sorted_dom = dom_of("#sort=changed&dir=desc", "p3");
    const std::vector<PageRow> failed = page_rows(dom_of("#status=failed", "p4"));
    EXPECT_EQ(failed.size(), 10u);
    for (const PageRow& p : failed) EXPECT_EQ(p.status, "failed");
    const json index = json::parse(read_file(dir + "/out/index.json"));
    // index.json keeps the order of the list, so entry 0 is site000, which differs. All differing
    // pairs compare the same two databases, so this section's filter must find all 101.
    const std::string section = index["entries"][0]["sections"].at(0);
    const std::vector<PageRow> in_section = page_rows(dom_of("#section=" + percent_encoded(section), "p5"));
    EXPECT_EQ(in_section.size(), 101u);
    for (const PageRow& p : in_section) EXPECT_EQ(p.status, "differ");
    // 500 pairs sort well within a second.
    const std::vector<std::string> took = values_after(sorted_dom, "data-render-ms=\"");
    ASSERT_EQ(took.size(), 1u);
    EXPECT_LT(std::stod(took[0]), 1000.0);
}

}  // namespace
