// The HTML delta page in a real browser: headless Chromium parses it, and
// the text it holds is the text delta's; a screenshot of it is not blank.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "langstr/charset.h"
#include "langstr/langstr.h"
#include "support/run_tool.h"
#include "support/testdb.h"

namespace {

namespace fs = std::filesystem;
using testsupport::dbprint_exe;
using testsupport::quoted;
using testsupport::read_file;
using testsupport::shell;
using testsupport::ShellResult;
using testsupport::temp_path;

// The text of a DOM: tags dropped, the entities of the page decoded.
std::string dom_text(const std::string& dom) {
    std::string out;
    bool in_tag = false;
    for (size_t i = 0; i < dom.size(); ++i) {
        const char c = dom[i];
        if (in_tag) {
            in_tag = c != '>';
            continue;
        }
        if (c == '<') {
            in_tag = true;
            continue;
        }
        if (c == '&') {
            static const std::pair<const char*, const char*> kEntities[] = {
                {"&lt;", "<"}, {"&gt;", ">"}, {"&quot;", "\""}, {"&amp;", "&"}, {"&nbsp;", " "}};
            bool done = false;
            for (auto [name, text] : kEntities) {
                if (dom.compare(i, std::strlen(name), name) == 0) {
                    out += text;
                    i += std::strlen(name) - 1;
                    done = true;
                    break;
                }
            }
            if (done) continue;
        }
        out += c;
    }
    return out;
}

// The fields of a text delta line: runs of text apart by two or more blanks.
std::vector<std::string> fields(const std::string& line) {
    std::vector<std::string> out;
    size_t i = 0;
    while (i < line.size()) {
        while (i < line.size() && line[i] == ' ') ++i;
        size_t end = i;
        while (end < line.size() && !(line[end] == ' ' && (end + 1 >= line.size() || line[end + 1] == ' '))) ++end;
        if (end > i) out.push_back(line.substr(i, end - i));
        i = end;
    }
    return out;
}

TEST(HtmlInBrowser, RenderedPageHoldsTheTextDelta) {
    ASSERT_EQ(shell("command -v chromium").status, 0) << "Chromium is missing: bash scripts/setup.sh --test";
    const std::string dir = temp_path("browser");
    fs::create_directories(dir);
    const std::string src = DBPRINT_TEST_SOURCE_DIR;
    for (auto [json_name, db] : {std::pair{"sample.json", "sample.db"}, {"sample-changed.json", "changed.db"}}) {
        ShellResult r = shell(dbprint_exe() + " import " + quoted(src + "/sample/" + json_name) + " -o " + db, dir);
        ASSERT_EQ(r.status, 0) << r.err;
    }
    ASSERT_EQ(shell(dbprint_exe() + " delta --format html -o delta.html sample.db changed.db", dir).status, 1);
    ShellResult text = shell(dbprint_exe() + " delta --encoding utf-8 sample.db changed.db", dir);
    ASSERT_EQ(text.status, 1) << text.err;

    const std::string page = "file://" + dir + "/delta.html";
    ShellResult dom = shell(testsupport::chromium(dir + "/profile1") + " --dump-dom " + quoted(page), dir);
    ASSERT_EQ(dom.status, 0) << dom.err;
    ASSERT_TRUE(dom.out.find("<table class=\"delta\">") != std::string::npos) << dom.out.substr(0, 500);
    const std::string shown = dom_text(dom.out);

    // Every field of every line of the text delta is on the page; removed
    // lines and headings of removed rows without their mark.
    std::istringstream lines(text.out);
    size_t checked = 0;
    for (std::string line; std::getline(lines, line);) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (line.rfind("-- ", 0) == 0) line.erase(0, 3);
        for (const std::string& f : fields(line)) {
            EXPECT_NE(shown.find(f), std::string::npos) << "not on the page: \"" << f << "\" of \"" << line << "\"";
            ++checked;
        }
    }
    EXPECT_GT(checked, 100u);

    // Not blank: the page's screenshot holds far more than a blank page's.
    testsupport::write_file(dir + "/blank.html", "<!DOCTYPE html><html><body></body></html>");
    for (auto [file, png] : {std::pair{"delta.html", "delta.png"}, {"blank.html", "blank.png"}}) {
        ShellResult shot = shell(testsupport::chromium(dir + "/profile2") + " --window-size=1200,900 --screenshot=" +
                                     quoted(dir + "/" + png) + " " + quoted("file://" + dir + "/" + file),
                                 dir);
        ASSERT_EQ(shot.status, 0) << shot.err;
    }
    const size_t page_png = fs::file_size(dir + "/delta.png"), blank_png = fs::file_size(dir + "/blank.png");
    EXPECT_GT(page_png, 10 * blank_png) << page_png << " bytes against a blank page's " << blank_png;
}

// A delta between a Polish and a Russian database: the browser shows each
// side in its own letters, the names and the texts of both languages.
TEST(HtmlInBrowser, PolishRussianDeltaShowsEachSideInItsLetters) {
    ASSERT_EQ(shell("command -v chromium").status, 0) << "Chromium is missing: bash scripts/setup.sh --test";
    const std::string dir = temp_path("browser-pr");
    fs::create_directories(dir);
    struct Side {
        const char* file;
        uint8_t slot;
        std::string name;
    };
    for (const Side& s : {Side{"pol.db", 15,
                               "\xA3\xF3"
                               "d\xBC"},
                          Side{"rus.db", 17, "\xBC\xDE\xE1\xDA\xD2\xD0"}}) {
        cdbio::DbBuilder b = testsupport::named_entry_db(s.name);
        b.words(10, 0, 0xFFFF, {s.slot});
        std::string error;
        ASSERT_TRUE(b.write(dir + "/" + s.file, &error)) << error;
    }
    ASSERT_EQ(shell(dbprint_exe() + " delta --format html -o delta.html pol.db rus.db", dir).status, 1);
    ShellResult dom =
        shell(testsupport::chromium(dir + "/profile") + " --dump-dom " + quoted("file://" + dir + "/delta.html"), dir);
    ASSERT_EQ(dom.status, 0) << dom.err;
    const std::string shown = dom_text(dom.out);
    EXPECT_NE(shown.find("Łódź"), std::string::npos) << shown.substr(0, 3000);
    EXPECT_NE(shown.find("Москва"), std::string::npos) << shown.substr(0, 3000);
    for (auto [set, texts] :
         {std::pair{langstr::Charset::iso8859_2, &texte_pol}, {langstr::Charset::iso8859_5, &texte_rus}}) {
        const std::string title = langstr::to_utf8(set, (*texts)[503]);
        EXPECT_NE(shown.find(title), std::string::npos) << title;
    }
}

}  // namespace
