// The comparison as a stream of events: sections with their names, rows
// with their kinds and changed fields. (The text report, one consumer of the
// stream, is held byte for byte by the golden and delta tests.)
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <utime.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "cdbio/tools/builder.h"
#include "cdbio/lib/databases.h"
#include "cdbio/tools/json_form.h"
#include "dbprint.h"
#include "print/delta_events.h"
#include "support/testdb.h"

namespace {

namespace fs = std::filesystem;
using testsupport::read_file;
using testsupport::temp_path;

const uint8_t* bytes(const std::string& s) { return reinterpret_cast<const uint8_t*>(s.data()); }
// The length comes from the DeltaLine, because nothing marks where its bytes end.
std::string text(const DeltaLine& l) { return std::string(reinterpret_cast<const char*>(l.bytes), l.len); }

// ---- changed fields ---------------------------------------------------------

struct FieldCase {
    const char* what;
    std::string old_line, new_line;
    // Expected ranges as byte columns, begin included and end excluded, in order from left to
    // right.
    std::vector<std::pair<int, int>> fields;
};

// In "01   AB    CD" the bytes 0-1 are the first segment, AB stands at 5-6 and CD at 11-12, so a
// changed CD gives {11, 13}. A range may lie past the end of the new line: BBB at {10, 13} is
// reported although the new line ends after column 8. A new line without text gives one range over
// the old text, and line endings take no part in the comparison.
const FieldCase kFieldCases[] = {
    {"last column", "01   AB    CD\r\n", "01   AB    XY\r\n", {{11, 13}}},
    {"middle column", "01   AB    CD\r\n", "01   XY    CD\r\n", {{5, 7}}},
    {"first segment", "01   AB\r\n", "02   AB\r\n", {{0, 2}}},
    {"two columns", "1  aa  bb  cc\r\n", "1  AA  bb  CC\r\n", {{3, 5}, {11, 13}}},
    {"new longer than old", "01   A\r\n", "01   A    EXTRA\r\n", {{10, 15}}},
    {"old longer than new", "01   AAA  BBB\r\n", "01   AAA\r\n", {{10, 13}}},
    {"new line lost its value", "05  ABC\r\n", "\r\n", {{0, 7}}},
    {"single blanks do not separate", "01 A B\r\n", "01 A C\r\n", {{0, 6}}},
    {"only line endings differ", "01   AB\r\n", "01   AB\r\n\r\n", {}},
};

TEST(ChangedFields, ColumnRangesOfTheDifferingFields) {
    for (const FieldCase& c : kFieldCases) {
        // Room for 32 ranges is far more than these short lines can yield, so the capacity cuts
        // nothing off here.
        FieldRange out[32];
        const size_t n =
            changed_fields(bytes(c.old_line), c.old_line.size(), bytes(c.new_line), c.new_line.size(), out, 32);
        // Pairs have an equality that gtest can compare and print, which keeps a failure readable.
        std::vector<std::pair<int, int>> got;
        for (size_t i = 0; i < n; ++i) got.emplace_back(out[i].begin, out[i].end);
        EXPECT_EQ(got, c.fields) << c.what;
    }
}

// Four fields differ, at columns 3, 6, 9 and 12. With room for two, the result is the number
// stored and not the number found, and the stored ones are the leftmost: the second begins at 6.
TEST(ChangedFields, StopsAtTheCapacity) {
    const std::string a = "1  a  b  c  d\r\n", b = "1  A  B  C  D\r\n";
    FieldRange out[2];
    EXPECT_EQ(changed_fields(bytes(a), a.size(), bytes(b), b.size(), out, 2), 2u);
    EXPECT_EQ(out[1].begin, 6);
}

// ---- the stream on the sample ---------------------------------------------------

// Records the events as they come.
struct Recorder final : DeltaSink {
    // One flat record serves all six kinds of event; members that a kind does not use keep their
    // defaults. The text is copied into strings, so a test can read it after the run without
    // depending on how long the arguments of the sink live.
    struct Event {
        char what;  // t title, s section, g gap, c context, r row, e end
        uint16_t section = 0;
        std::string title, old_line, new_line;
        DeltaKind kind = DeltaKind::changed;
        size_t fields = 0, lines = 0;
        bool differs = false;
        explicit Event(char w, uint16_t s = 0, std::string t = "") : what(w), section(s), title(std::move(t)) {}
    };
    std::vector<Event> events;
    void title(const uint8_t* t, size_t len) override {
        events.emplace_back('t', 0, std::string(reinterpret_cast<const char*>(t), len));
    }
    // The side is not recorded, so the tests here say nothing about it.
    void section(uint16_t id, const char* t, DeltaSide) override { events.emplace_back('s', id, t); }
    void gap() override { events.emplace_back('g'); }
    // Keeps the number of lines and the kind of the row that follows, not the text of the lines.
    void context(const DeltaLine*, size_t count, DeltaKind next) override {
        Event e('c');
        e.lines = count;
        e.kind = next;
        events.push_back(e);
    }
    // A removed or an added row has no partner line, which shows here as an empty string. The
    // fields are kept as a count, without their ranges.
    void row(const DeltaRow& r) override {
        Event e('r', r.section);
        e.old_line = text(r.old_line);
        e.new_line = text(r.new_line);
        e.kind = r.kind;
        e.fields = r.field_count;
        events.push_back(e);
    }
    void end(bool differs) override {
        Event e('e');
        e.differs = differs;
        events.push_back(e);
    }
};

class SampleEvents : public ::testing::Test {
protected:
    // Builds both databases once for the suite, since the tests only read them. A failed ASSERT
    // leaves this function early, and then the files that SetUp opens may be missing.
    static void SetUpTestSuite() {
        dir_ = new std::string(temp_path("events"));
        fs::create_directories(*dir_);
        for (const char* name : {"sample", "sample-changed"}) {
            cdbio::DbBuilder b;
            std::string error;
            ASSERT_TRUE(cdbio::from_json(read_file(std::string(DBPRINT_TEST_SOURCE_DIR) + "/sample/" + name + ".json"),
                                         b, error))
                << error;
            ASSERT_TRUE(b.write(*dir_ + "/" + name + ".db", &error)) << error;
        }
    }
    static void TearDownTestSuite() { delete dir_; }
    // Every test gets its own pair of handles, which TearDown closes again.
    void SetUp() override {
        std::string error;
        ASSERT_TRUE(cdbio::db_open(*dir_ + "/sample.db", old_, error)) << error;
        ASSERT_TRUE(cdbio::db_open(*dir_ + "/sample-changed.db", new_, error)) << error;
    }
    void TearDown() override {
        cdbio::db_close(old_);
        cdbio::db_close(new_);
    }
    std::string path(const char* name) const { return *dir_ + "/" + name + ".db"; }

    static std::string* dir_;
    uint32_t old_ = 0, new_ = 0;
};
std::string* SampleEvents::dir_ = nullptr;

TEST_F(SampleEvents, SectionsPrecedeTheirRows) {
    Recorder rec;
    // The two names are text for the title; the data comes from the handles, so no files of these
    // names are needed.
    ASSERT_TRUE(delta_events(0, old_, new_, "a.db", "b.db", rec));
    ASSERT_GE(rec.events.size(), 3u);
    EXPECT_EQ(rec.events.front().what, 't');
    EXPECT_NE(rec.events.front().title.find("a.db"), std::string::npos);
    EXPECT_EQ(rec.events.back().what, 'e');
    EXPECT_TRUE(rec.events.back().differs);

    size_t removed = 0, added = 0, changed = 0, sections = 0;
    // No section id can equal -1. The first section event therefore passes even for section 0, and
    // a row that comes before any section event fails.
    int current = -1;
    bool renamed = false;
    for (const auto& e : rec.events) {
        if (e.what == 's') {
            // Compares with the section just before, so it catches two section events in a row for
            // one id.
            EXPECT_NE(static_cast<int>(e.section), current) << "a section event repeats its section";
            current = e.section;
            ++sections;
        }
        if (e.what != 'r') continue;
        EXPECT_EQ(static_cast<int>(e.section), current) << "row outside its section";
        switch (e.kind) {
            case DeltaKind::removed:
                ++removed;
                EXPECT_TRUE(e.new_line.empty());
                EXPECT_FALSE(e.old_line.empty());
                break;
            case DeltaKind::added:
                ++added;
                EXPECT_TRUE(e.old_line.empty());
                break;
            case DeltaKind::changed:
                ++changed;
                // A row reported as changed without a differing field would give a consumer
                // nothing to mark.
                EXPECT_GT(e.fields, 0u) << e.new_line;
                break;
        }
        // Searches the new lines only. Those of removed rows are empty, so a hit comes from an
        // added or a changed row.
        renamed |= e.new_line.find("Rosa Vogel") != std::string::npos;
    }
    EXPECT_GT(removed, 0u);
    EXPECT_GT(added, 0u);
    EXPECT_GT(changed, 0u);
    EXPECT_GT(sections, 1u);
    EXPECT_TRUE(renamed);
}

// One handle serves both sides. Exactly two events means that no section, gap or context is
// announced ahead of a difference that never comes.
TEST_F(SampleEvents, EqualDatabasesGiveTitleAndEndOnly) {
    Recorder rec;
    ASSERT_TRUE(delta_events(0, old_, old_, "a.db", "a.db", rec));
    ASSERT_EQ(rec.events.size(), 2u);
    EXPECT_EQ(rec.events[0].what, 't');
    EXPECT_EQ(rec.events[1].what, 'e');
    EXPECT_FALSE(rec.events[1].differs);
}

// Sections are named by their label or by the titles of their table, in the
// language of the database.
TEST_F(SampleEvents, SectionTitles) {
    Recorder rec;
    ASSERT_TRUE(delta_events(0, old_, new_, "a.db", "b.db", rec));
    // The whole title has to match, so a label with padding or a colon left on it would not count.
    bool call_diversion = false;
    for (const auto& e : rec.events) {
        if (e.what == 's') call_diversion |= e.title == "Call diversion";
    }
    EXPECT_TRUE(call_diversion);
    for (const auto& e : rec.events) {
        // Section 0 is exempt: its title may be empty.
        if (e.what == 's' && e.section != 0) {
            EXPECT_FALSE(e.title.empty()) << "section " << e.section;
        }
    }
}

}  // namespace
