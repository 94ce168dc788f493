// The tool's other forms of a delta (summary, colour, JSON, HTML), the HTML
// printout and the git diff driver, run as a user would on the sample, its
// changed copy and equal databases.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <nlohmann/json.hpp>
#include <algorithm>
#include <cstring>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "cdbio/tools/builder.h"
#include "cdbio/tools/utf8.h"
#include "support/run_tool.h"
#include "support/testdb.h"

namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using testsupport::dbprint_exe;
using testsupport::quoted;
using testsupport::read_file;
using testsupport::shell;
using testsupport::ShellResult;
using testsupport::temp_path;

// An empty part is found in every string, so a check with one proves nothing.
bool contains(const std::string& s, const std::string& part) { return s.find(part) != std::string::npos; }

// Splits at LF and drops it. A CR before it stays in the line, and a final LF adds no empty line:
// "a\r\n\nb\n" gives "a\r", "" and "b". Empty text gives no lines at all.
std::vector<std::string> split_lines(const std::string& s) {
    std::vector<std::string> out;
    std::istringstream in(s);
    for (std::string l; std::getline(in, l);) out.push_back(l);
    return out;
}

// The text without its ANSI SGR codes (ESC [ digits and ; m).
std::string strip_sgr(const std::string& s) {
    std::string out;
    for (size_t i = 0; i < s.size(); ++i) {
        if (s[i] == '\x1b' && i + 1 < s.size() && s[i + 1] == '[') {
            // Everything from ESC [ up to the next m is taken as one code, without a check of what
            // lies between. Without a later m the ESC is kept as ordinary text.
            const size_t m = s.find('m', i);
            if (m != std::string::npos) {
                // The index lands on the m itself, and the loop's own step moves past it:
                // "\x1b[31mred\x1b[0m" gives "red".
                i = m;
                continue;
            }
        }
        out += s[i];
    }
    return out;
}

// Whether a colour is still in force where a line ends.
bool colour_open_at_line_end(const std::string& s) {
    // Follows the codes from left to right, and the last one met decides whether a colour is on.
    bool open = false;
    for (size_t i = 0; i < s.size(); ++i) {
        if (s[i] == '\x1b') {
            const size_t m = s.find('m', i);
            // Only the exact code ESC [0m closes a colour; any other code counts as opening one.
            open = s.compare(i, m - i + 1, "\x1b[0m") != 0;
            i = m;
        } else if ((s[i] == '\r' || s[i] == '\n') && open) {
            // A CR counts as a line end as well as LF, so in a CR LF ending the reset must come
            // before the CR. "\x1b[31mx\x1b[0m\r\n" passes, "\x1b[31mx\r\x1b[0m\n" does not.
            return true;
        }
    }
    return false;
}

// The texts between each occurrence of open and the next close.
std::vector<std::string> between(const std::string& s, const std::string& open, const std::string& close) {
    std::vector<std::string> out;
    for (size_t at = s.find(open); at != std::string::npos; at = s.find(open, at)) {
        // Moves past the opening text first, so that a close which also occurs inside open, such
        // as the quote in href=", is not taken for the end.
        at += open.size();
        const size_t end = s.find(close, at);
        // An opening text without a close ends the search, and what follows it is not reported.
        if (end == std::string::npos) break;
        out.push_back(s.substr(at, end - at));
        // The search goes on at the closing text, not behind it, so the same characters may also
        // begin the next opening text.
        at = end;
    }
    return out;
}

// Whether some line of s starts with start and holds part.
bool has_line(const std::string& s, const std::string& start, const std::string& part) {
    // rfind with position 0 can match only at the start of the line, which makes it a prefix test.
    // Both conditions must hold on the same line, which a search of the whole text could not show.
    for (const std::string& l : split_lines(s))
        if (l.rfind(start, 0) == 0 && contains(l, part)) return true;
    return false;
}

// The sample and its changed copy as sample.db and changed.db in a directory
// of their own, plus a pair that differs in a name with Latin-1 letters.
class Views : public ::testing::Test {
protected:
    // Runs once before the first test of the suite. The tests share these databases in one
    // directory, so a test may add files there but must leave sample.db, changed.db and the two
    // names databases as they are.
    static void SetUpTestSuite() {
        dir_ = new std::string(temp_path("views"));
        // A directory that exists already is no error here.
        fs::create_directories(*dir_);
        const std::string src = DBPRINT_TEST_SOURCE_DIR;
        // The first element spells out std::pair because the list's type is deduced from it; the
        // second, in bare braces, is converted to that type.
        for (auto [json_name, db] : {std::pair{"sample.json", "sample.db"}, {"sample-changed.json", "changed.db"}}) {
            // The command runs in dir_, so the -o name needs no path, while the source file has to
            // be given with its own.
            ShellResult r = run("import " + quoted(src + "/sample/" + json_name) + " -o " + db);
            ASSERT_EQ(r.status, 0) << r.err;
        }
        // A hex escape takes in every hex digit that follows it. Here the r and the blank end the
        // escapes, so the byte values stay F6 and EB.
        names_db("names-old.db", "D\xF6rte Olsen");
        names_db("names-new.db", "Zo\xEB King");
    }
    // Frees the path string only; the files on disk stay.
    static void TearDownTestSuite() { delete dir_; }

    // Language usa, entry 0 with call number 200 and a name (ISO-8859-1).
    static void names_db(const std::string& file, const std::string& name) {
        const cdbio::DbBuilder b = testsupport::named_entry_db(name);
        std::string error;
        // A fatal assertion needs a function that returns void, and it leaves only this helper:
        // SetUpTestSuite goes on to its next line.
        ASSERT_TRUE(b.write(*dir_ + "/" + file, &error)) << error;
    }

    // The arguments go into a shell command line as they are. A test can therefore append a pipe,
    // and must quote names the shell would not take literally. Relative names are looked up in
    // dir_.
    static ShellResult run(const std::string& args) { return shell(dbprint_exe() + " " + args, *dir_); }
    // For file access by the test process itself, which does not share the working directory of
    // the commands from run.
    static std::string path(const std::string& name) { return *dir_ + "/" + name; }

    static std::string* dir_;
};
std::string* Views::dir_ = nullptr;

// One pair that differs and one that is equal, so a loop over them meets both a report with
// changes and one without.
const char* const kPairs[][2] = {{"sample.db", "changed.db"}, {"sample.db", "sample.db"}};

std::string pair_args(const char* const p[2]) { return std::string(p[0]) + " " + p[1]; }

// ---- summary -------------------------------------------------------------------

TEST_F(Views, SummaryCountsAgreeWithTheJsonForm) {
    // The exit status is part of the result: 1 when the databases differ, 0 when they are alike, 2
    // for trouble.
    ShellResult s = run("delta --summary sample.db changed.db");
    ASSERT_EQ(s.status, 1) << s.err;
    ShellResult j = run("delta --format json sample.db changed.db");
    ASSERT_EQ(j.status, 1) << j.err;
    const json doc = json::parse(j.out);

    std::vector<std::string> lines = split_lines(s.out);
    // The header, at least one section and the total.
    ASSERT_GE(lines.size(), 3u);
    EXPECT_EQ(lines.front(), "removed   added changed  section");
    // Per section (merged by id, in order of first appearance) and the total.
    std::map<std::string, std::array<size_t, 3>> expect;
    for (const json& sec : doc["sections"]) {
        // A new title starts with three zeros, and a title that comes again adds to the counts it
        // has.
        auto& c = expect[sec["title"].get<std::string>()];
        c[0] += sec["removed"].get<size_t>();
        c[1] += sec["added"].get<size_t>();
        c[2] += sec["changed"].get<size_t>();
    }
    size_t r = 0, a = 0, c = 0, n = 0;
    // Leaves out the header at index 0 and the total at the end. Writing i + 1 < size avoids a
    // subtraction that could wrap below zero.
    for (size_t i = 1; i + 1 < lines.size(); ++i) {
        size_t lr, la, lc;
        char title[256] = "";
        // The width 255 leaves room for the closing NUL in title, and the blank before it skips
        // the gap after the numbers. "      0       1       0  Board type" gives 0, 1, 0 and
        // "Board type", which makes the four conversions.
        ASSERT_EQ(std::sscanf(lines[i].c_str(), "%zu %zu %zu %255[^\n]", &lr, &la, &lc, title), 4) << lines[i];
        ASSERT_TRUE(expect.count(title)) << title;
        r += lr;
        a += la;
        c += lc;
        ++n;
    }
    EXPECT_EQ(r, doc["totals"]["removed"].get<size_t>());
    EXPECT_EQ(a, doc["totals"]["added"].get<size_t>());
    EXPECT_EQ(c, doc["totals"]["changed"].get<size_t>());
    char total[128];
    // Rebuilds the last line from the sums of the lines above it. n counts the summary's lines,
    // not the JSON sections, since several of those can share one title and merge into one line.
    std::snprintf(total, sizeof total, "%7zu %7zu %7zu  total: %zu sections differ", r, a, c, n);
    EXPECT_EQ(lines.back(), total);
    // The two blanks before and the line end after make sure the title fills the whole last
    // column.
    EXPECT_TRUE(contains(s.out, "  Call diversion\n"));
    EXPECT_TRUE(contains(s.out, "      0       1       0  Board type\n")) << "the added board";
}

TEST_F(Views, SummaryOfEqualDatabases) {
    ShellResult s = run("delta --summary sample.db sample.db");
    EXPECT_EQ(s.status, 0) << s.err;
    // The header and the total are printed even when no section line stands between them.
    EXPECT_EQ(s.out, "removed   added changed  section\n      0       0       0  total: 0 sections differ\n");
}

// ---- colour ----------------------------------------------------------------------

TEST_F(Views, ColouredReportIsTheReportWithColourCodes) {
    for (const auto& p : kPairs) {
        ShellResult plain = run("delta " + pair_args(p));
        ShellResult always = run("delta --color=always " + pair_args(p));
        ShellResult never = run("delta --color=never " + pair_args(p));
        // Behind a pipe, standard output is no terminal. The status would be that of cat, so only
        // the output is compared.
        ShellResult piped = run("delta --color=auto " + pair_args(p) + " | cat");
        // A bare --color is always, and takes no database for its value.
        ShellResult bare = run("delta --color " + pair_args(p));
        EXPECT_EQ(bare.status, always.status) << bare.err;
        EXPECT_EQ(bare.out, always.out) << p[1];
        EXPECT_EQ(always.status, plain.status) << always.err;
        // Taking the codes out must give back the plain report byte for byte, so colour may not
        // add, drop or move any text.
        EXPECT_EQ(strip_sgr(always.out), plain.out) << p[1];
        EXPECT_EQ(never.out, plain.out);
        EXPECT_EQ(piped.out, plain.out) << "auto colours only a terminal";
        // No colour runs across a line ending, so pagers keep the columns.
        EXPECT_FALSE(colour_open_at_line_end(always.out));
    }
    ShellResult c = run("delta --color=always sample.db changed.db");
    // The code stands before the "--" mark and the reset after the last text, so the removed row
    // is coloured as a whole.
    EXPECT_TRUE(contains(c.out, "\x1b[31m-- 698    699\x1b[0m")) << "removed red";
    EXPECT_TRUE(contains(c.out, "\x1b[32m20        Analog trunk 8-port")) << "added green";
    // Here the codes enclose just the name, so the highlight covers the field that changed and not
    // its row.
    EXPECT_TRUE(contains(c.out, "\x1b[1;33;7mRosa Vogel\x1b[0m")) << "changed field highlighted";
    EXPECT_TRUE(contains(c.out, "\x1b[36mNumber Call diversion")) << "context set apart";
}

TEST_F(Views, AutoColoursATerminalUnlessNoColor) {
    const std::string cmd = dbprint_exe() + " delta sample.db changed.db";
    // script runs the command on a pseudo-terminal, so the tool sees a terminal although the test
    // captures the output. The command must be quoted as a whole because -c takes a single
    // argument; the session log goes to /dev/null.
    ShellResult tty = shell("script -qec " + quoted(cmd) + " /dev/null", *dir_);
    EXPECT_TRUE(contains(tty.out, "\x1b[31m")) << tty.err;
    // A variable set in front of script is inherited by the tool that script starts.
    ShellResult no_color = shell("NO_COLOR=1 script -qec " + quoted(cmd) + " /dev/null", *dir_);
    EXPECT_FALSE(contains(no_color.out, "\x1b[")) << no_color.err;
    // Shows that the report was really printed; empty output would also be free of colour codes.
    EXPECT_TRUE(contains(no_color.out, "Rosa Vogel"));
    ShellResult dumb = shell("TERM=dumb script -qec " + quoted(cmd) + " /dev/null", *dir_);
    EXPECT_FALSE(contains(dumb.out, "\x1b[")) << dumb.err;
    EXPECT_TRUE(contains(dumb.out, "Rosa Vogel"));
}

// ---- JSON ------------------------------------------------------------------------

TEST_F(Views, JsonRowsMatchTheTextReport) {
    ShellResult j = run("delta --format json sample.db changed.db");
    ASSERT_EQ(j.status, 1) << j.err;
    ShellResult text = run("delta sample.db changed.db");
    const json doc = json::parse(j.out);
    EXPECT_EQ(doc["format"], "dbprint-delta");
    EXPECT_EQ(doc["version"], 1);
    EXPECT_EQ(doc["old"], "sample.db");
    EXPECT_EQ(doc["new"], "changed.db");
    EXPECT_TRUE(doc["differs"].get<bool>());
    ASSERT_FALSE(doc["sections"].empty());
    // Counts over the whole document, to compare with the totals; the map inside the loop does the
    // same for one section.
    std::map<std::string, size_t> kinds;
    for (const json& sec : doc["sections"]) {
        std::map<std::string, size_t> here;
        for (const json& row : sec["rows"]) {
            const std::string kind = row["kind"];
            ++kinds[kind];
            ++here[kind];
            ASSERT_TRUE(row["index"].is_number_unsigned());
            if (kind == "removed") {
                EXPECT_TRUE(row["new"].is_null());
                // The text report marks a removed row with "-- " before its old text, so the mark
                // is searched for together with the row.
                EXPECT_TRUE(contains(text.out, "-- " + row["old"].get<std::string>())) << row;
            } else if (kind == "added") {
                EXPECT_TRUE(row["old"].is_null());
                EXPECT_TRUE(contains(text.out, row["new"].get<std::string>())) << row;
            } else {
                // Any kind but removed and added must be this one, so an unknown kind stops the
                // test.
                ASSERT_EQ(kind, "changed");
                std::string o = row["old"], n = row["new"];
                ASSERT_FALSE(row["fields"].empty()) << row;
                // Field ranges may reach past the end of the shorter row, so both are padded with
                // blanks to the same width. With "Rosa" and "Rosa V" the width is 6, and the range
                // 5 to 6 compares a blank with V.
                const size_t width = std::max(o.size(), n.size());
                o.resize(width, ' ');
                n.resize(width, ' ');
                size_t last = 0;
                for (const json& f : row["fields"]) {
                    // Each field is a half-open range of columns. Ranges must be in order and may
                    // touch but not overlap: 4-8 followed by 8-10 passes, 4-8 followed by 6-10
                    // fails because 8 is greater than 6.
                    const size_t b = f[0], e = f[1];
                    EXPECT_LE(last, b);
                    EXPECT_LT(b, e);
                    EXPECT_LE(e, width);
                    // A range whose text is the same on both sides would mark an unchanged field
                    // as changed.
                    EXPECT_NE(o.substr(b, e - b), n.substr(b, e - b)) << row;
                    last = e;
                }
            }
        }
        // A kind that did not occur in the section is created as 0 by the lookup, so the JSON must
        // state a zero count too.
        EXPECT_EQ(sec["removed"], here["removed"]);
        EXPECT_EQ(sec["added"], here["added"]);
        EXPECT_EQ(sec["changed"], here["changed"]);
    }
    EXPECT_EQ(doc["totals"]["removed"], kinds["removed"]);
    EXPECT_EQ(doc["totals"]["added"], kinds["added"]);
    EXPECT_EQ(doc["totals"]["changed"], kinds["changed"]);
    // The sample pair must hold all three kinds, or some branches above would pass without
    // checking a row.
    EXPECT_GT(kinds["removed"], 0u);
    EXPECT_GT(kinds["added"], 0u);
    EXPECT_GT(kinds["changed"], 0u);
}

TEST_F(Views, JsonOfEqualDatabasesHasNoSections) {
    ShellResult j = run("delta --format json sample.db sample.db");
    EXPECT_EQ(j.status, 0) << j.err;
    const json doc = json::parse(j.out);
    EXPECT_FALSE(doc["differs"].get<bool>());
    // empty() is also true for a JSON null, so the type is checked separately.
    EXPECT_TRUE(doc["sections"].is_array());
    EXPECT_TRUE(doc["sections"].empty());
}

// ---- HTML ------------------------------------------------------------------------

// What a page must not have: scripts, and anything it would load.
void expect_self_contained(const std::string& page) {
    EXPECT_EQ(page.rfind("<!DOCTYPE html>", 0), 0u);
    EXPECT_TRUE(contains(page, "<meta charset=\"utf-8\">"));
    EXPECT_TRUE(contains(page, "@media print"));
    // A plain search over the whole page, so a match in the report's text would fail as well as
    // one in the markup.
    for (const char* bad : {"<script", "<link", "<img", "<iframe", "src=", "url(", "@import", "http:", "https:"})
        EXPECT_FALSE(contains(page, bad)) << bad;
    // Every link is an anchor of the page itself.
    const std::vector<std::string> targets = between(page, "href=\"", "\"");
    // An empty target fails as well, since its first character reads as NUL. For "#s1" the page
    // must hold id="s1".
    for (const std::string& target : targets) {
        ASSERT_EQ(target[0], '#') << target;
        EXPECT_TRUE(contains(page, "id=\"" + target.substr(1) + "\"")) << target;
    }
    // Without any link the loop above would have checked nothing.
    EXPECT_FALSE(targets.empty());
}

TEST_F(Views, HtmlDeltaPage) {
    // Writing to a file does not alter the status, which still says that the databases differ.
    ShellResult h = run("delta --format html -o delta.html sample.db changed.db");
    ASSERT_EQ(h.status, 1) << h.err;
    const std::string page = read_file(path("delta.html"));
    expect_self_contained(page);
    const json doc = json::parse(run("delta --format json sample.db changed.db").out);
    // One contents entry and one section element per differing section.
    EXPECT_EQ(between(page, "<li><a href=\"#s", "\"").size(), doc["sections"].size());
    EXPECT_EQ(between(page, "<section id=\"s", "\"").size(), doc["sections"].size());
    EXPECT_TRUE(contains(page, "<tr class=\"removed\">"));
    EXPECT_TRUE(contains(page, "<tr class=\"added\">"));
    EXPECT_TRUE(contains(page, "<tr class=\"context\">"));
    // Only the field that changed is wrapped, the old text in del and the new one in ins.
    EXPECT_TRUE(contains(page, "<del>Rosa Clark</del>"));
    EXPECT_TRUE(contains(page, "<ins>Rosa Vogel</ins>"));
}

TEST_F(Views, HtmlOfEqualDatabases) {
    // Without -o the page goes to standard output.
    ShellResult h = run("delta --format html sample.db sample.db");
    EXPECT_EQ(h.status, 0) << h.err;
    EXPECT_TRUE(contains(h.out, "The databases are alike."));
    EXPECT_TRUE(contains(h.out, "No section differs."));
    EXPECT_FALSE(contains(h.out, "<section"));
}

TEST_F(Views, Latin1TextsAreUtf8InHtmlAndJson) {
    ShellResult h = run("delta --format html names-old.db names-new.db");
    ASSERT_EQ(h.status, 1) << h.err;
    // In UTF-8 the Latin-1 byte F6 becomes C3 B6, and EB becomes C3 AB.
    EXPECT_TRUE(contains(h.out, "<del>D\xC3\xB6rte Olsen</del>")) << h.out;
    EXPECT_TRUE(contains(h.out, "<ins>Zo\xC3\xAB King</ins>"));
    // The byte F6 never occurs in valid UTF-8, so finding one would mean that a text was passed
    // through unconverted.
    EXPECT_FALSE(contains(h.out, "\xF6")) << "a raw ISO-8859-1 byte";
    ShellResult j = run("delta --format json names-old.db names-new.db");
    const json doc = json::parse(j.out);  // throws on bad UTF-8
    EXPECT_TRUE(contains(j.out, "Zo\xC3\xAB King"));
    // Colour codes may fall inside the name, so they are taken out before the search.
    ShellResult text = run("delta --encoding utf-8 --color=always names-old.db names-new.db");
    EXPECT_TRUE(contains(strip_sgr(text.out), "Zo\xC3\xAB King"));

    // File names that are UTF-8 already stay as they are.
    const std::string utf8_name =
        "gr\xC3\xB6\xC3\x9F"
        "e.db";
    // The literal above is split because the e after \x9F would otherwise be read as a further hex
    // digit. Overwriting lets the copy succeed when the file is there from an earlier run.
    fs::copy_file(path("names-old.db"), path(utf8_name), fs::copy_options::overwrite_existing);
    const json named = json::parse(run("delta --format json " + quoted(utf8_name) + " names-new.db").out);
    EXPECT_EQ(named["old"], utf8_name);
    EXPECT_FALSE(named.contains("old_hex"));
    EXPECT_FALSE(named.contains("new_hex"));

    // Names that are not UTF-8: the Latin-1 reading, and the exact bytes in hex.
    const std::string latin1_name =
        "gr\xF6\xDF"
        "e.db";
    fs::copy_file(path("names-old.db"), path(latin1_name), fs::copy_options::overwrite_existing);
    const json odd = json::parse(run("delta --format json names-new.db " + quoted(latin1_name)).out);
    // Read as Latin-1, F6 and DF become C3 B6 and C3 9F, which is the same text as the UTF-8 name.
    // The two files therefore show alike, and only the hex tells them apart.
    EXPECT_EQ(odd["new"], utf8_name);
    // 67 72 for gr, then the raw bytes f6 and df, then 65 2e 64 62 for e.db.
    EXPECT_EQ(odd["new_hex"], "6772f6df652e6462");
    // An ASCII name is valid UTF-8 already and gets no hex entry.
    EXPECT_FALSE(odd.contains("old_hex"));
    EXPECT_TRUE(contains(run("delta --format html " + quoted(utf8_name) + " names-new.db").out, "<th>" + utf8_name));
}

// The page's report text is the report's, line for line.
TEST_F(Views, HtmlPrintoutHoldsTheWholeReport) {
    // The blank after --short separates it from the database name that is appended.
    for (const char* list : {"", "--short "}) {
        ShellResult h = run(std::string("print --format html ") + list + "sample.db");
        ASSERT_EQ(h.status, 0) << h.err;
        expect_self_contained(h.out);
        std::string text;
        // The report is spread over several pre elements, so their texts are joined in page order.
        // A "<" in the report is escaped, so no text can end an element early.
        for (const std::string& pre : between(h.out, "<pre class=\"report\">", "</pre>")) text += pre;
        // &amp; must come last. The escaped text "&amp;lt;" stands for "&lt;", but with &amp;
        // replaced first it would be turned on into "<".
        for (auto [entity, c] : {std::pair{"&lt;", '<'}, {"&gt;", '>'}, {"&quot;", '"'}, {"&amp;", '&'}}) {
            // Goes on behind the character just put in, so an & that came from &amp; is not read
            // again as the start of an entity.
            for (size_t at = text.find(entity); at != std::string::npos; at = text.find(entity, at + 1))
                text.replace(at, std::strlen(entity), 1, c);
        }
        // The plain report is Latin-1 and the page UTF-8, so the report is converted before the
        // two are compared.
        std::string report = cdbio::latin1_to_utf8(run(std::string("print ") + list + "sample.db").out);
        // The page's lines carry no CR, so those of the report are dropped.
        report.erase(std::remove(report.begin(), report.end(), '\r'), report.end());
        EXPECT_EQ(text, report) << list;
    }
    ShellResult h = run("print --format html sample.db");
    EXPECT_TRUE(contains(h.out, ">Call diversion</a>"));
    EXPECT_TRUE(contains(h.out, "Zo\xC3\xAB King"));
}

TEST_F(Views, RefusedCombinations) {
    struct Case {
        const char* args;
        const char* message;
    };
    // Most are options that do not go together; others are a wrong number of databases, a file
    // that does not exist and an unknown format. The message is a part of the expected error text,
    // not the whole of it.
    const Case cases[] = {
        {"delta --summary --out-dir out sample.db=changed.db", "--out-dir excludes --summary"},
        {"delta --color=always --out-dir out sample.db=changed.db", "one pair"},
        {"delta --summary --format json sample.db changed.db", "exclude each other"},
        {"delta --format html --color=always sample.db changed.db", "--color applies to the text report"},
        {"delta --format json --encoding latin1 sample.db changed.db", "always UTF-8"},
        {"delta --format html sample.db", "two databases"},
        {"delta --format html sample.db missing.db", "missing.db"},
        {"print --format html sample.db changed.db", "one database"},
        {"print --format html --encoding utf-8 sample.db", "always UTF-8"},
        {"print --format pdf sample.db", "pdf"},
    };
    for (const Case& c : cases) {
        ShellResult r = run(c.args);
        EXPECT_EQ(r.status, 2) << c.args;
        EXPECT_TRUE(contains(r.err, c.message)) << c.args << ": " << r.err;
        // Nothing may reach standard output, so a redirected file never holds part of a page or
        // report from a failed run.
        EXPECT_TRUE(r.out.empty()) << c.args;
    }
}

// ---- git diff driver -----------------------------------------------------------

// The README's recipe: git shows the reports of two commits of a database.
TEST_F(Views, GitDiffDriverShowsReportLines) {
    const std::string repo = path("repo");
    fs::create_directories(repo);
    // The identity is given with each call, so commits work without any git settings on the
    // machine. Each command must end with 0; git diff does so even when it finds differences.
    auto git = [&](const std::string& args) {
        ShellResult r = shell("git -c user.name=t -c user.email=t@example.invalid " + args, repo);
        EXPECT_EQ(r.status, 0) << args << ": " << r.err;
        return r;
    };
    git("init -q .");
    // git appends the name of the file to convert to this command, so the value ends with the
    // options. It is quoted to reach git config as one argument.
    git("config diff.dbprint.textconv " + quoted(dbprint_exe() + " print --encoding utf-8"));
    git("config diff.dbprint.cachetextconv true");
    // Sends every .db file through the driver. cr-at-eol counts a CR as part of the line end, and
    // -blank-at-eol turns off the check for trailing blanks.
    testsupport::write_file(repo + "/.gitattributes", "*.db diff=dbprint whitespace=cr-at-eol,-blank-at-eol\n");
    fs::copy_file(path("sample.db"), repo + "/site.db");
    git("add .gitattributes site.db");
    git("commit -qm first");
    // The same file name in both commits makes this a change of one file. Without the overwrite
    // option the copy would fail, as site.db exists.
    fs::copy_file(path("changed.db"), repo + "/site.db", fs::copy_options::overwrite_existing);
    git("commit -qam second");
    // Colour codes would stand before the sign and break the tests below for how a line starts.
    ShellResult d = git("diff --no-color HEAD~1 HEAD");
    EXPECT_TRUE(contains(d.out, "diff --git a/site.db b/site.db")) << d.out.substr(0, 400);
    // This is what git prints for binary content when no text conversion applies.
    EXPECT_FALSE(contains(d.out, "Binary files"));
    EXPECT_TRUE(has_line(d.out, "-217 ", "Rosa Clark")) << d.out.substr(0, 2000);
    EXPECT_TRUE(has_line(d.out, "+217 ", "Rosa Vogel"));
    // In colour, the report's CR and trailing blanks are no whitespace error.
    ShellResult c = git("-c color.diff=always diff HEAD~1 HEAD");
    EXPECT_TRUE(contains(c.out, "Rosa Vogel")) << c.out.substr(0, 400);
    // Code 41 is a red background, git's default for whitespace errors.
    EXPECT_FALSE(contains(c.out, "\x1b[41m")) << "whitespace painted red";
    // The reports are kept in a notes ref, so git log -p prints each once.
    git("log -p -2");
    // The last part of the ref is the driver's name from the diff.dbprint settings. The ref is
    // there because cachetextconv is on and the commands before have filled the cache.
    EXPECT_TRUE(contains(git("show-ref").out, "refs/notes/textconv/dbprint"));

    // The README's external diff: git passes path, old file, hex, mode, new
    // file, hex, mode (/dev/null for a file added or removed), and stops at
    // any status but 0.
    const std::string t = dbprint_exe();
    // git appends its seven arguments to the command. Wrapping it in a function and ending with
    // the call f turns them into $1 to $7, with the old file in $2 and the new one in $5.
    // --exit-zero is needed because the usual status 1 for a difference would make git stop.
    git("config diff.dbprint.command " + quoted("f() { if [ \"$2\" = /dev/null ]; then " + t +
                                                " print --encoding utf-8 \"$5\"; elif [ \"$5\" = /dev/null ]; then " +
                                                t + " print --encoding utf-8 \"$2\"; else " + t +
                                                " delta --exit-zero --encoding utf-8 \"$2\" \"$5\"; fi; }; f"));
    ShellResult x = git("diff --ext-diff HEAD~1 HEAD");
    EXPECT_TRUE(contains(x.out, "Comparison of ")) << x.out.substr(0, 2000);
    EXPECT_TRUE(contains(x.out, "Rosa Vogel")) << x.out.substr(0, 2000);
    // The "--" mark comes from the tool's own delta, so this output is not git's diff of two
    // converted reports.
    EXPECT_TRUE(has_line(x.out, "-- 698", "699")) << x.out.substr(0, 2000);
    EXPECT_FALSE(contains(x.err, "external diff died")) << x.err;
    // git log uses an external diff only when asked. The first commit adds site.db, so this also
    // takes the branch of f where the old file is /dev/null.
    git("log -p --ext-diff -2");
    ShellResult same = run("delta --exit-zero sample.db sample.db");
    EXPECT_EQ(same.status, 0);
    ShellResult differ = run("delta --exit-zero sample.db changed.db");
    EXPECT_EQ(differ.status, 0) << differ.err;
    // The option changes the status alone; the report stays the same.
    EXPECT_EQ(differ.out, run("delta sample.db changed.db").out);
    EXPECT_EQ(run("delta --exit-zero sample.db missing.db").status, 2) << "trouble stays 2";
}

}  // namespace
