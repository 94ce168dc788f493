/*
 * Checks the text report of a comparison from its smallest piece up to whole files. Changed lines,
 * marked parts, saved heading lines, time stamps and the title are first tested alone; then small
 * databases that differ in one or two records are compared, and the file is matched byte for byte
 * with text put together from the same engine. The helpers share global state: a database must be
 * selected and a run prepared before a line or title is built, and several helpers leave another
 * database selected. Expected text is therefore built in a deliberate order.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/time.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <functional>
#include <cstring>
#include <string>
#include <string_view>

#include "dbprint.h"
#include "engine/dispatch.h"
#include "engine/sections.h"
#include "core/run_state.h"
#include "print/delta.h"
#include "core/output.h"
#include "print/delta_events.h"
#include "print/delta_text.h"
#include "print/print.h"
#include "support/testdb.h"
#include "text/text_tables.h"

using testsupport::line_text;
using testsupport::read_file;
using testsupport::temp_path;
using testsupport::TestDb;

namespace {

// The two modes, passed alike to prepare_run, write_delta, PrintVOD and PrintDeltaVOD.
constexpr int kFull = 0;
constexpr int kShort = 1;

const uint8_t* bytes(const std::string& s) { return reinterpret_cast<const uint8_t*>(s.data()); }

// What the direct writes of f put into a report file.
template <class F>
std::string written_by(F f) {
    // The same file name serves every call, so the content has to be read before the next call
    // replaces it.
    auto path = temp_path("direct.txt");
    EXPECT_TRUE(open_output(path.c_str()));
    f();
    // The output is closed before the file is read, because bytes may still wait in the buffer
    // until then.
    EXPECT_TRUE(close_output());
    return read_file(path);
}

// A row over the bytes of the two lines (which outlive it).
DeltaRow row_of(DeltaKind kind, std::string_view old_line, std::string_view new_line) {
    // The row only points at the bytes. Its list of fields stays empty, and the text still comes
    // out right because the blanking is worked out from the two lines themselves.
    auto line = [](std::string_view l) { return DeltaLine{reinterpret_cast<const uint8_t*>(l.data()), l.size()}; };
    return {kind, 0, 0, line(old_line), line(new_line)};
}

// The change line that the text report writes for a pair.
std::string changed(const std::string& old_line, const std::string& new_line) {
    return written_by([&] { DeltaTextSink().row(row_of(DeltaKind::changed, old_line, new_line)); });
}

// ---- change lines ----------------------------------------------------------

struct ChangeCase {
    const char* what;
    std::string old_line;
    std::string new_line;
    std::string expect;
};

// Kept apart from the letters around it because a hex escape takes in all hex digits that follow:
// "\xA0B" would be read as one escape and swallow the B.
const std::string kNbsp2 = "\xA0\xA0";

// Two or more white-space bytes at the same columns of both lines separate fields. An equal field
// is replaced by blanks of its width, the first segment stays, and the line endings give way to
// one LF. In the first case the gap of 3, the blanked AB and the gap of 4 make 9 blanks between
// "01" and "XY". A new line without visible text is written as LF, "-- " and the old line without
// its trailing white space.
const ChangeCase kChangeCases[] = {
    {"unchanged middle field blanked", "01   AB    CD\r\n", "01   AB    XY\r\n", "01         XY\n"},
    {"first segment always written", "01   AB    CD\r\n", "01   AB    CD\r\n", "01           \n"},
    {"changed middle field, unchanged last", "01   AB    CD\r\n", "01   XY    CD\r\n", "01   XY      \n"},
    {"changed first segment", "01   AB\r\n", "02   AB\r\n", "02     \n"},
    {"new line of only line endings", "05  ABC\r\n\r\n", "\r\n", "\n-- 05  ABC\n"},
    {"new line empty", "05  ABC\r\n", "", "\n-- 05  ABC\n"},
    {"new line blanks and tabs", "05  ABC  \r\n", " \t \r\n", "\n-- 05  ABC\n"},
    {"both lines only line endings", "\r\n", "\r\n\r\n", "\n-- \n"},
    {"old line empty", "\r\n", "07   NEW\r\n", "07   NEW\n"},
    {"new longer than old", "01   A\r\n", "01   A    EXTRA\r\n", "01        EXTRA\n"},
    {"old longer than new: its rest is not written", "01   AAA  BBB\r\n", "01   CCC\r\n", "01   CCC\n"},
    {"single blanks do not separate fields", "01 A B\r\n", "01 A C\r\n", "01 A C\n"},
    {"blanks in one line only do not separate", "AB  CD  EF\r\n", "AB  CDXXEF\r\n", "AB  CDXXEF\n"},
    {"blank run ends at the shorter length", "AB    CDEF\r\n", "AB    CD  GH\r\n", "AB    CD  GH\n"},
    {"tabs are white space", "A\t\tB\r\n", "A\t\tC\r\n", "A\t\tC\n"},
    {"vertical tab and form feed are white space", "A\v\fB\r\n", "A\v\fC\r\n", "A\v\fC\n"},
    {"no-break space is not white space", "A" + kNbsp2 + "B\r\n", "A" + kNbsp2 + "C\r\n", "A" + kNbsp2 + "C\n"},
    {"three fields, equal widths", "1  aa  bb  cc\r\n", "1  aa  BB  cc\r\n", "1      BB    \n"},
    {"field with dashes", "03   ABC----            DE----\r\n", "03   ABC----            GH----\r\n",
     "03" + std::string(22, ' ') + "GH----\n"},
};

// Two ways lead to the same bytes, through the sink into a file and directly as a string, and both
// are held to one table so that they cannot drift apart.
TEST(WriteChanged, Bytes) {
    for (const auto& c : kChangeCases) {
        EXPECT_EQ(changed(c.old_line, c.new_line), c.expect) << c.what;
        // The text that the other forms of a delta colour and show.
        EXPECT_EQ(changed_line_text(bytes(c.old_line), c.old_line.size(), bytes(c.new_line), c.new_line.size()),
                  c.expect)
            << c.what;
    }
}

TEST(WriteChanged, LinesLongerThanARowAreComparedWhole) {
    std::string old_line = "01  " + std::string(140, 'A') + "  X\r\n";
    std::string new_line = "01  " + std::string(140, 'A') + "  Y\r\n";
    // The 142 blanks are the 140 equal letters and the gap of 2 behind them; the gap before the
    // letters is part of the literal.
    EXPECT_EQ(changed(old_line, new_line), "01  " + std::string(142, ' ') + "Y\n");
    // Longer than any line buffer, as a caller of the text may pass.
    for (size_t width : {140, 158, 159, 300}) {
        old_line = "01  " + std::string(width, 'A') + "  X\r\n";
        // The new line has one field more than the old one. Y differs from X and Z has no partner,
        // so both are written and both count as changed.
        new_line = "01  " + std::string(width, 'A') + "  Y  Z\r\n";
        EXPECT_EQ(changed_line_text(bytes(old_line), old_line.size(), bytes(new_line), new_line.size()),
                  "01  " + std::string(width + 2, ' ') + "Y  Z\n")
            << width;
        FieldRange fields[4];
        // An ASSERT, because the checks below read the first two ranges, which are filled only if
        // two were found.
        ASSERT_EQ(changed_fields(bytes(old_line), old_line.size(), bytes(new_line), new_line.size(), fields, 4), 2u)
            << width;
        // Y follows 4 bytes of prefix, the letters and a gap of 2, so it begins at width + 6. It
        // takes one byte and another gap of 2 follows, which puts Z at width + 9.
        EXPECT_EQ(fields[0].begin, width + 6) << width;
        EXPECT_EQ(fields[0].end, width + 7) << width;
        EXPECT_EQ(fields[1].begin, width + 9) << width;
        EXPECT_EQ(fields[1].end, width + 10) << width;
    }
}

// Direct appends and the rows of the sink must share one buffer, or "abc" could land behind the
// row that was written after it. The endings differ as well: the changed row ends in a lone LF,
// while the removed row keeps the CR LF of its own line.
TEST(WriteChanged, FollowsTheBytesWaitingInTheBuffer) {
    std::string out = written_by([] {
        DeltaTextSink text;
        append_bytes(bytes("abc"), 3);
        text.row(row_of(DeltaKind::changed, "1  x\r\n", "1  y\r\n"));
        append_bytes(bytes("z"), 1);
        text.row(row_of(DeltaKind::removed, "old\r\n", ""));
        append_byte('!');
    });
    EXPECT_EQ(out, "abc1  y\nz-- old\r\n!");
}

// ---- the parts of the text ---------------------------------------------------

// A destination that writes down how the text marks its parts:
// [part side fields|bytes] around the bytes of each part.
class PartLog final : public DeltaTextOut {
public:
    std::string log;
    // Bytes sent outside a begin and end pair land outside the brackets, so the log also shows
    // what the text leaves unmarked.
    void bytes(const uint8_t* p, size_t n) override { log.append(reinterpret_cast<const char*>(p), n); }
    void begin(DeltaPart part, DeltaSide side, const FieldRange* fields, size_t count) override {
        // Indexed by the value of the part, so the names must stand in the order of the DeltaPart
        // enumerators.
        static const char* const kNames[] = {"title", "context", "removed", "added", "changed"};
        log += std::string("[") + kNames[static_cast<int>(part)] + (side == DeltaSide::first ? " 1" : " 2");
        for (size_t i = 0; i < count; ++i)
            log += " " + std::to_string(fields[i].begin) + "-" + std::to_string(fields[i].end);
        log += "|";
    }
    void end() override { log += "]"; }
};

// The expected logs fix which bytes belong to a part. The CR LF around the title and before a
// context stay outside, the "-- " marks are inside. Context counts as text of the second database
// even before a removed row. A changed row whose new line is blank is marked as removed from the
// first database, since the text shown is the old one.
TEST(DeltaText, MarksEachPartWithTheDatabaseItComesFrom) {
    // The columns of XY in the changed rows below, end excluded.
    const FieldRange field{5, 7};
    struct Case {
        const char* what;
        std::function<void(DeltaText&)> event;
        std::string expect;
    };
    // The lines below point into these strings, so both must live until the last case has run.
    const std::string heading = "H1\r\n", heading2 = "H2\r\n";
    const DeltaLine lines[] = {{bytes(heading), heading.size()}, {bytes(heading2), heading2.size()}};
    const Case cases[] = {
        {"title", [](DeltaText& t) { t.title(bytes("Comparison"), 10); }, "\r\n[title 2|Comparison]\r\n\r\n"},
        {"gap", [](DeltaText& t) { t.gap(); }, "\r\n"},
        {"context before a changed row", [&](DeltaText& t) { t.context(lines, 2, DeltaKind::changed); },
         "\r\n[context 2|H1\r\nH2\r\n]"},
        {"context before a removed row", [&](DeltaText& t) { t.context(lines, 1, DeltaKind::removed); },
         "\r\n[context 2|-- H1\r\n]"},
        {"removed row", [](DeltaText& t) { t.row(row_of(DeltaKind::removed, "01   AB\r\n", "")); },
         "[removed 1|-- 01   AB\r\n]"},
        {"added row", [](DeltaText& t) { t.row(row_of(DeltaKind::added, "", "01   AB\r\n")); },
         "[added 2|01   AB\r\n]"},
        {"changed row with its fields",
         [&](DeltaText& t) {
             // row_of leaves the fields empty, so they are added here; the text hands them on to
             // begin as they are. Behind XY come 4 blanks: the gap of 2 and the blanked CD.
             DeltaRow r = row_of(DeltaKind::changed, "01   AB  CD\r\n", "01   XY  CD\r\n");
             r.fields = &field;
             r.field_count = 1;
             t.row(r);
         },
         "[changed 2 5-7|01   XY    \n]"},
        {"changed first line, whole",
         [](DeltaText& t) {
             DeltaRow r = row_of(DeltaKind::changed, "01   AB  CD\r\n", "01   XY  CD\r\n");
             // With this flag the new line goes out as it is: nothing is blanked and its CR LF
             // stays.
             r.first_line = true;
             t.row(r);
         },
         "[changed 2|01   XY  CD\r\n]"},
        {"changed row whose new line lost its value",
         [](DeltaText& t) { t.row(row_of(DeltaKind::changed, "05  ABC\r\n", "\r\n")); }, "[removed 1|\n-- 05  ABC\n]"},
    };
    for (const Case& c : cases) {
        PartLog log;
        // A new log and a new text for each case, so nothing carries over from the one before.
        DeltaText text(log);
        c.event(text);
        EXPECT_EQ(log.log, c.expect) << c.what;
    }
}

// The report file gets the same bytes without the marks.
TEST(DeltaText, ReportFileGetsThePlainBytes) {
    const std::string out = written_by([] {
        DeltaTextSink text;
        text.title(bytes("T"), 1);
        text.gap();
        text.row(row_of(DeltaKind::added, "", "01   AB\r\n"));
        text.row(row_of(DeltaKind::changed, "05  ABC\r\n", ""));
    });
    // In order: the title with CR LF before it and two behind it, the CR LF of the gap, the added
    // row with its own ending, then the lost value with its LF and dashes. No separator is added
    // between the events.
    EXPECT_EQ(out, "\r\nT\r\n\r\n\r\n01   AB\r\n\n-- 05  ABC\n");
}

// ---- the context store -----------------------------------------------------

// An engine of the second database standing in section s at row r.
EngineState record_at(uint16_t s, uint16_t r, const std::string& line) {
    // The run is prepared before run_entry is asked for the place of the section, the same order
    // as in line_at.
    prepare_run(kFull);
    EngineState d;
    d.cursor.entry = testsupport::run_entry(s);
    d.cursor.row = r;
    // More rows than any caller here asks for, so r is within the range.
    d.cursor.row_count = 100;
    // Copies without a check of the length: the line must fit the buffer of the engine, and its
    // length must fit in 8 bits.
    std::copy(line.begin(), line.end(), d.line);
    d.line_len = static_cast<uint8_t>(line.size());
    return d;
}

// What the text report writes for the saved lines before a removed or a
// changed row; the store is empty afterwards.
std::string context_text(DeltaContext& c, bool removed) {
    DeltaLine lines[DeltaContext::kLines];
    // take moves the lines out and resets the store, so a second call on the same store gives only
    // the opening marks.
    const size_t n = c.take(lines);
    return written_by([&] { DeltaTextSink().context(lines, n, removed ? DeltaKind::removed : DeltaKind::changed); });
}

// Of 12 lines the first 10 stay and the last 2 are dropped; older lines are not pushed out. The
// key is the section plus one, 18 for section 17, and it does not change over the rows of one
// section. Taking the lines resets both count and key, and an empty store still writes its CR LF
// and, before a removed row, the dashes.
TEST(DeltaContext, KeepsTheFirstTenHeadingLinesOfABlock) {
    DeltaContext c;
    std::string expect = "\r\n";
    for (uint16_t r = 0; r < 12; ++r) {
        std::string line = "H" + std::to_string(r) + "\r\n";
        c.save(record_at(17, r, line));  // 17 is a heading, 16 is not
        if (r < 10) expect += line;
    }
    EXPECT_EQ(c.count, 10u);
    EXPECT_EQ(c.key, 18u);
    EXPECT_EQ(context_text(c, false), expect);
    EXPECT_EQ(c.count, 0u);
    EXPECT_EQ(c.key, DeltaContext::kNoKey);
    EXPECT_EQ(context_text(c, true), "\r\n-- ");
}

// Section 7 continues the block of section 6, so both lines are held together. The line of section
// 8 is not kept, yet the two saved lines stay until the next heading arrives. Section 9 then
// starts a new block and throws them away, and section 10 joins it, which leaves the key at 11.
TEST(DeltaContext, ABlockStartsAnewAfterANonHeading) {
    DeltaContext c;
    c.save(record_at(6, 0, "six\r\n"));
    c.save(record_at(7, 0, "seven\r\n"));  // 6 is a heading: same block
    EXPECT_EQ(c.count, 2u);
    c.save(record_at(8, 3, "table\r\n"));  // not a heading: nothing kept
    EXPECT_EQ(c.count, 2u);
    EXPECT_EQ(c.key, 8u);
    c.save(record_at(9, 0, "nine\r\n"));  // 8 is no heading: a new block
    c.save(record_at(10, 0, "ten\r\n"));
    EXPECT_EQ(c.key, 11u);
    EXPECT_EQ(context_text(c, true), "\r\n-- nine\r\nten\r\n");
}

// ---- time stamps and the title -------------------------------------------

std::time_t local_time(int year, int month, int day, int hour, int minute) {
    std::tm t{};
    t.tm_year = year - 1900;
    t.tm_mon = month - 1;
    t.tm_mday = day;
    t.tm_hour = hour;
    t.tm_min = minute;
    // A negative value lets mktime find out whether summer time holds on that day, so the hour is
    // taken as the clock on the wall shows it.
    t.tm_isdst = -1;
    return std::mktime(&t);
}

void set_mtime(const std::string& path, std::time_t when) {
    // Sets the access time as well as the modification time, both to whole seconds. A failed
    // ASSERT leaves only this helper, and the calling test goes on.
    struct timeval tv[2] = {{when, 0}, {when, 0}};
    ASSERT_EQ(utimes(path.c_str(), tv), 0);
}

TEST(Stamps, FileStampOfKnownTimes) {
    struct Case {
        int y, mo, d, h, mi;
        const char* date;
        const char* time;
    };
    // The cases cover both widths of day and hour. Day and hour have no leading zero, month and
    // minute have two digits, so midnight is "0:00" and five past nine is "9:05".
    for (Case c : {Case{2024, 1, 5, 9, 5, "5.01.2024", "9:05"}, Case{2024, 1, 5, 23, 30, "5.01.2024", "23:30"},
                   Case{1999, 12, 31, 0, 0, "31.12.1999", "0:00"}, Case{2031, 10, 12, 12, 59, "12.10.2031", "12:59"}}) {
        auto path = temp_path("stamped.db");
        testsupport::write_file(path, "x");
        set_mtime(path, local_time(c.y, c.mo, c.d, c.h, c.mi));
        char date[kStampSize], time[kStampSize];
        file_stamp(path.c_str(), date, time);
        EXPECT_STREQ(date, c.date);
        EXPECT_STREQ(time, c.time);
    }
}

TEST(Stamps, MissingFileGivesEmptyTexts) {
    // Filled beforehand, so the texts can be empty only if file_stamp cleared them itself.
    char date[kStampSize] = "old", time[kStampSize] = "old";
    file_stamp(temp_path("missing.db").c_str(), date, time);
    EXPECT_STREQ(date, "");
    EXPECT_STREQ(time, "");
}

TEST(Stamps, NowStampIsTheCurrentLocalTime) {
    char date[kStampSize], time[kStampSize];
    // The minute may change while now_stamp runs. Taking the time before and after gives two
    // acceptable texts, which are the same in nearly every run.
    std::time_t before = std::time(nullptr);
    now_stamp(date, time);
    std::time_t after = std::time(nullptr);
    auto text_of = [](std::time_t t) {
        std::tm tm{};
        localtime_r(&t, &tm);
        char buf[64];
        std::snprintf(buf, sizeof buf, "%d.%02d.%d %d:%02d", tm.tm_mday, tm.tm_mon + 1, tm.tm_year + 1900, tm.tm_hour,
                      tm.tm_min);
        return std::string(buf);
    };
    std::string got = std::string(date) + " " + time;
    EXPECT_TRUE(got == text_of(before) || got == text_of(after)) << got;
    // Day without leading zero, two-digit month, year with its century.
    EXPECT_NE(date[0], '0');
    // The length from the colon on: the colon and two digits of minutes make 3.
    EXPECT_EQ(std::strlen(time) - (std::strchr(time, ':') - time), 3u) << time;
}

cdbio::DbBuilder in_language(uint16_t slot) {
    cdbio::DbBuilder b;
    // The language of a database is a record like the others. Writing the same key again later, as
    // TwoLanguages does on top of base(), replaces the slot given here.
    b.words(10, 0, kNoIndex, {slot});
    return b;
}

constexpr uint16_t kBrd = 0;
constexpr uint16_t kUsa = 1;

// The title as printf makes it from the format of the selected database.
std::string printf_title(const DeltaTitle& t) {
    // The format belongs to the selected database, so the caller has to select one first; the text
    // tables are set up before it is fetched.
    init_text_tables();
    char buf[4096];
    const char* f = get_delta_title();
    // snprintf returns the full length even when it has to cut the text, so the title must stay
    // below the 4096 bytes of the buffer for n to be a valid length.
    int n = std::snprintf(buf, sizeof buf, f, t.first_path, t.first_date, t.first_time, t.second_path, t.second_date,
                          t.second_time);
    return std::string(buf, static_cast<size_t>(n));
}

// Both databases are open at once, and only the selection changes between the two titles. That
// they differ shows that the language is looked up at each call and not kept from the first.
TEST(Title, InTheLanguageOfTheSelectedDatabase) {
    TestDb usa(in_language(kUsa)), brd(in_language(kBrd));
    const DeltaTitle t{"a.db", "1.02.2024", "9:05", "b.db", "3.04.2025", "23:30"};
    init_text_tables();
    usa.select();
    std::string english = title_text(t);
    EXPECT_EQ(english, printf_title(t));
    brd.select();
    std::string german = title_text(t);
    EXPECT_EQ(german, printf_title(t));
    EXPECT_NE(english, german);
    for (const auto* text : {"a.db", "1.02.2024", "9:05", "b.db", "3.04.2025", "23:30"}) {
        EXPECT_NE(english.find(text), std::string::npos) << text;
        EXPECT_NE(german.find(text), std::string::npos) << text;
    }
}

TEST(Title, LongPathsAreWrittenWhole) {
    TestDb usa(in_language(kUsa));
    init_text_tables();
    usa.select();
    // This path has 310 bytes and the next 301, so the two alone already pass the 600 that is
    // asked for at the end.
    const std::string p1 = "/" + std::string(300, 'a') + "/first.db";
    const std::string p2 = "/" + std::string(290, 'b') + "/second.db";
    // The title holds pointers into both strings, which must therefore outlive it. Empty stamps
    // are allowed and leave the rest of the title intact.
    const DeltaTitle t{p1.c_str(), "1.02.2024", "9:05", p2.c_str(), "", ""};
    std::string title = title_text(t);
    EXPECT_EQ(title, printf_title(t));
    EXPECT_GT(title.size(), 600u);
}

// ---- whole delta runs ------------------------------------------------------

std::string delta_of(const TestDb& a, const TestDb& b, int mode, int expect_result = 1) {
    auto out = temp_path("delta.txt");
    // PrintDeltaVOD returns 1 when the report was written, whether or not a difference was found,
    // and 0 when it failed.
    EXPECT_EQ(PrintDeltaVOD(mode, a.handle(), b.handle(), a.path().c_str(), b.path().c_str(), out.c_str()),
              expect_result);
    return read_file(out);
}

// Whether a delta run of a and b finds a difference after the title block.
bool differs(const TestDb& a, const TestDb& b, int mode) {
    auto out = temp_path("delta.txt");
    // write_delta tells the two results apart that PrintDeltaVOD joins: whether the file was
    // written and whether the databases differ.
    const DeltaOutcome d = write_delta(mode, a.handle(), b.handle(), a.path().c_str(), b.path().c_str(), out.c_str());
    EXPECT_TRUE(d.written);
    return d.differs;
}

// CR LF, the title in the second database's language, CR LF CR LF.
std::string title_block(const TestDb& a, const TestDb& b) {
    char d1[kStampSize], t1[kStampSize], d2[kStampSize], t2[kStampSize];
    // The stamps are read from the files at the time of the call, so a change of the file times
    // has to come first.
    file_stamp(a.path().c_str(), d1, t1);
    file_stamp(b.path().c_str(), d2, t2);
    // printf_title uses the selected database, and the title is in the language of the second one.
    // That database is still selected when this function returns.
    b.select();
    return "\r\n" + printf_title({a.path().c_str(), d1, t1, b.path().c_str(), d2, t2}) + "\r\n\r\n";
}

// The line that the engine builds for section s at row r of a database.
std::string line_at(const TestDb& db, int mode, uint16_t s, int r = -1) {
    // The steps depend on each other: the database is selected, the run prepared, the section
    // entered and its row range set, and only then can the row be built. The wanted row is put in
    // after set_row_range, so that it is the one standing when build_row runs. With r below 0 the
    // row from the range is kept. The database stays selected afterwards.
    db.select();
    prepare_run(mode);
    cursor().entry = testsupport::run_entry(s);
    set_row_range();
    if (r >= 0) cursor().row = static_cast<uint16_t>(r);
    build_row();
    return line_text();
}

std::string first_line(const TestDb& db, int mode) {
    db.select();
    // The first line comes from start_report and not from build_row, so it needs a helper of its
    // own.
    prepare_run(mode);
    start_report();
    return line_text();
}

std::string trim(std::string s) {
    while (!s.empty() && std::isspace(static_cast<unsigned char>(s.back()))) s.pop_back();
    return s;
}

// The common ground of the runs below; a test writes or removes single records on a copy, so its
// report holds only those differences. The last index of a record decides its row: index 2 of 309
// to 311 is numbered "03" in section 166, while index 7 of 373 keeps its number in section 22.
// Record 11 shows in the first line, and 660 in section 112.
cdbio::DbBuilder base() {
    cdbio::DbBuilder b = in_language(kUsa);
    b.words(11, kNoIndex, kNoIndex, {5, 1, 99});
    b.words(309, 2, kNoIndex, {'A', 'B', 'C'});
    b.words(310, 2, kNoIndex, {'D', 'E'});
    b.words(311, 2, kNoIndex, {'F'});
    b.words(373, 7, kNoIndex, {0x4321, 0xFFFF});
    b.words(660, 0, kNoIndex, {0});
    return b;
}

// Two equal files and one database compared with itself take the same way: the title block is
// written, the call succeeds, and no gap or heading follows.
TEST(PrintDeltaVOD, IdenticalDatabasesWriteTheTitleBlockOnly) {
    TestDb a(base()), b(base());
    for (int mode : {kFull, kShort}) {
        EXPECT_EQ(delta_of(a, b, mode), title_block(a, b)) << mode;
        EXPECT_FALSE(differs(a, b, mode));
        EXPECT_EQ(delta_of(a, a, mode), title_block(a, a)) << mode;
        EXPECT_FALSE(differs(a, a, mode));
    }
}

TEST(PrintDeltaVOD, NullSecondPathShowsTheFirstPathAndNow) {
    TestDb a(base());
    auto out = temp_path("delta.txt");
    char d1[kStampSize], t1[kStampSize], d2[kStampSize], t2[kStampSize];
    file_stamp(a.path().c_str(), d1, t1);
    // A fixed time in the past keeps the stamp of the file apart from the current time that stands
    // in for the second one.
    set_mtime(a.path(), local_time(2020, 3, 4, 5, 6));
    file_stamp(a.path().c_str(), d1, t1);
    std::string got;
    // If the minute changes during the run, the stamp taken before it may not be the one in the
    // title. The second attempt then starts early in the new minute and is very unlikely to meet
    // another change.
    for (int attempt = 0; attempt < 2; ++attempt) {
        now_stamp(d2, t2);
        EXPECT_EQ(PrintDeltaVOD(kShort, a.handle(), a.handle(), a.path().c_str(), nullptr, out.c_str()), 1);
        got = read_file(out);
        char again[kStampSize], again_t[kStampSize];
        now_stamp(again, again_t);
        if (std::string(t2) == again_t) break;  // no minute passed during the run
    }
    // Both sides are the same database, so its language is also that of the title.
    a.select();
    EXPECT_EQ(got, "\r\n" + printf_title({a.path().c_str(), d1, t1, a.path().c_str(), d2, t2}) + "\r\n\r\n");
    EXPECT_NE(got.find("4.03.2020"), std::string::npos);
}

// The first line is written whole, without blanking its equal parts. It brings its own CR LF at
// the front, so unlike the tables below nothing stands between it and the title block.
TEST(PrintDeltaVOD, SectionZeroDifferenceWritesTheSecondFirstLine) {
    cdbio::DbBuilder changed_date = base();
    changed_date.words(11, kNoIndex, kNoIndex, {6, 2, 99});
    TestDb a(base()), b(changed_date);
    for (int mode : {kFull, kShort}) {
        std::string first = first_line(b, mode);
        ASSERT_EQ(first.substr(0, 2), "\r\n");
        // Makes sure that the changed record shows in this line; otherwise the run would have no
        // difference to report.
        ASSERT_NE(first, first_line(a, mode));
        EXPECT_EQ(delta_of(a, b, mode), title_block(a, b) + first) << mode;
        EXPECT_TRUE(differs(a, b, mode));
    }
}

TEST(PrintDeltaVOD, ChangedThirdColumnOfATableRow) {
    cdbio::DbBuilder changed_col = base();
    changed_col.words(311, 2, kNoIndex, {'G', 'H'});
    TestDb a(base()), b(changed_col);
    std::string new_line = line_at(b, kFull, 166, 2);
    ASSERT_EQ(new_line.substr(0, 5), "03   ");
    // Row number, blanks over the two unchanged columns, the new value.
    std::string expect_change = "03" + std::string(3 + 19 + 19, ' ') + "GH----\n";
    // The two heading lines of the table come from the second database and stand before the row,
    // opened by one CR LF.
    EXPECT_EQ(delta_of(a, b, kFull),
              title_block(a, b) + "\r\n" + line_at(b, kFull, 164) + line_at(b, kFull, 165) + expect_change);
}

TEST(PrintDeltaVOD, ContextIsWrittenOnceBeforeTheFirstDifference) {
    cdbio::DbBuilder two = base();
    two.words(311, 2, kNoIndex, {'G', 'H'});
    two.words(309, 5, kNoIndex, {'X'});
    TestDb a(base()), b(two);
    // The dashes of the absent columns are equal: blanked.
    std::string second_change = "06   X------" + std::string(12 + 19 + 6, ' ') + "\n";
    EXPECT_EQ(line_at(b, kFull, 166, 5).substr(0, 12), "06   X------");
    // The headings stand once, before row "03". Row "06" of the same table follows directly,
    // because the saved lines were taken with the first difference.
    EXPECT_EQ(delta_of(a, b, kFull), title_block(a, b) + "\r\n" + line_at(b, kFull, 164) + line_at(b, kFull, 165) +
                                         "03" + std::string(41, ' ') + "GH----\n" + second_change);
}

TEST(PrintDeltaVOD, RowOnlyInTheFirstDatabase) {
    cdbio::DbBuilder more = base();
    // Row 7 is in both databases and equal, so row 5 is the only difference.
    more.words(373, 5, kNoIndex, {0x1234, 0xFFFF});
    TestDb a(more), b(base());
    std::string removed = line_at(a, kShort, 22, 5);
    ASSERT_EQ(removed.substr(0, 3), "  5");
    // The headings before a removed row are still those of the second database. Their dashes stand
    // once, before the first heading line, and the row then has its own.
    EXPECT_EQ(delta_of(a, b, kShort), title_block(a, b) + "\r\n" + "\r\n-- " + line_at(b, kShort, 20) +
                                          line_at(b, kShort, 21) + "-- " + removed);
    EXPECT_TRUE(differs(a, b, kShort));
}

TEST(PrintDeltaVOD, RowOnlyInTheSecondDatabase) {
    cdbio::DbBuilder more = base();
    more.words(373, 9, kNoIndex, {0x1234, 0xFFFF});
    TestDb a(base()), b(more);
    std::string added = line_at(b, kShort, 22, 9);
    ASSERT_EQ(added.substr(0, 3), "  9");
    // An added row has no dashes, neither on its headings nor on the row itself.
    EXPECT_EQ(delta_of(a, b, kShort),
              title_block(a, b) + "\r\n" + "\r\n" + line_at(b, kShort, 20) + line_at(b, kShort, 21) + added);
}

TEST(PrintDeltaVOD, RowsOnEitherSideAndAChangedRowInOneTable) {
    cdbio::DbBuilder first = base(), second = base();
    // Row 5 exists only in the first database and row 6 only in the second, while row 7 from
    // base() gets a new value. One table thus holds all three kinds of row.
    first.words(373, 5, kNoIndex, {0x4321, 0xFFFF});
    second.words(373, 6, kNoIndex, {0x5555, 0xFFFF});
    second.words(373, 7, kNoIndex, {0x1122, 0xFFFF});
    TestDb a(first), b(second);
    std::string new7 = line_at(b, kShort, 22, 7);
    ASSERT_NE(line_at(a, kShort, 22, 7), new7);
    // The row number with its blanks, then the new value: the new line itself.
    std::string change = trim(new7) + "\n";
    // The rows come in the order of their numbers, 5, 6 and 7, whichever database they are from.
    // The headings carry dashes because the first difference is a removed row, and they are not
    // repeated for the others.
    EXPECT_EQ(delta_of(a, b, kShort), title_block(a, b) + "\r\n" + "\r\n-- " + line_at(b, kShort, 20) +
                                          line_at(b, kShort, 21) + "-- " + line_at(a, kShort, 22, 5) +
                                          line_at(b, kShort, 22, 6) + change);
}

TEST(PrintDeltaVOD, SecondLineOfOnlyLineEndings) {
    cdbio::DbBuilder lost = base();
    lost.remove(660, 0, kNoIndex);
    TestDb a(base()), b(lost);
    std::string old_line = line_at(a, kFull, 112, 0);
    // Without its record the line is still built, but holds only CR LF. The two lines are
    // therefore compared as a changed row and not as a removed one.
    ASSERT_EQ(line_at(b, kFull, 112, 0), "\r\n");
    EXPECT_EQ(delta_of(a, b, kFull),
              title_block(a, b) + "\r\n" + line_at(b, kFull, 111) + "\n-- " + trim(old_line) + "\n");
}

TEST(DeltaState, EachEngineKeepsItsLineCursorAndSearchIndex) {
    TestDb a(base()), b(base());
    RunState state;
    // Makes the state the current one, so that use_engine, cursor() and the put functions below
    // work on its engines.
    ActiveRun active(state);
    state.engines[0].database = a.handle();
    state.engines[1].database = b.handle();

    // A line of the whole buffer, line endings included.
    use_engine(state.engines[0]);
    std::string content(kLineContentMax, 'x');
    // One byte that differs from the rest, so that a line restored with its end shifted or cut
    // does not compare equal by chance.
    content[140] = 'B';
    put_chars(bytes(content), content.size());
    // Two line endings take the last bytes of the buffer, which the ASSERT below confirms: from
    // here on a single byte more would not fit.
    put_eol();
    put_eol();
    ASSERT_EQ(line_length(), kLineBufSize);
    const std::string full = line_text();
    // In the order entry, row count, row, as the checks further down read them.
    cursor() = {7, 16, 3};
    engine().search_index = 42;

    use_engine(state.engines[1]);
    // Nothing of the first engine shows here. If the line were shared, the 'y' would be added
    // behind the long line.
    EXPECT_EQ(line_text(), "");
    put_char('y');
    cursor() = {1, 2, 0};

    use_engine(state.engines[0]);
    EXPECT_EQ(line_text(), full);
    EXPECT_EQ(cursor().entry, 7u);
    EXPECT_EQ(cursor().row_count, 16u);
    EXPECT_EQ(cursor().row, 3u);
    EXPECT_EQ(engine().search_index, 42u);
    use_engine(state.engines[1]);
    EXPECT_EQ(line_text(), "y");
    EXPECT_EQ(cursor().entry, 1u);
    // Never set for this engine, so it must still be 0 and not the 42 of the other.
    EXPECT_EQ(engine().search_index, 0u);

    // Heading lines are kept whole as well.
    DeltaContext c;
    // record_at prepares a new run, so this comes after the last check of the two engines.
    c.save(record_at(17, 0, full));
    EXPECT_EQ(context_text(c, false), "\r\n" + full);
}

TEST(PrintDeltaVOD, TwoLanguages) {
    cdbio::DbBuilder german = base();
    // Replaces the language slot that base() has set; apart from that both databases hold the same
    // records.
    german.words(10, 0, kNoIndex, {kBrd});
    german.words(73, kNoIndex, kNoIndex, {'A', 'C', 'M', 'E'});
    cdbio::DbBuilder english = base();
    english.words(73, kNoIndex, kNoIndex, {'A', 'C', 'M', 'E'});
    TestDb en(english), de(german);
    // Both directions are run, which shows that the language follows the second database and not a
    // fixed one of the two. Pointers are used, so the databases themselves are not copied.
    for (auto [a, b] : {std::pair{&en, &de}, std::pair{&de, &en}}) {
        std::string report = delta_of(*a, *b, kShort);
        // The title in the second database's language, then its first line.
        std::string head = title_block(*a, *b) + first_line(*b, kShort);
        ASSERT_EQ(report.substr(0, head.size()), head);
        // A labelled value: the second database's label, the equal value blanked.
        std::string label = line_at(*b, kShort, 12);
        // "ACME" and CR LF are the last 6 bytes. What is left in front is the label, the part that
        // is kept in the report, while the equal name becomes 4 blanks and an LF.
        ASSERT_EQ(label.substr(label.size() - 6), "ACME\r\n");
        std::string expect = label.substr(0, label.size() - 6) + "    \n";
        EXPECT_NE(report.find(expect), std::string::npos) << label;
        // The line in the language of the first database must not slip in, although its label
        // differs as well.
        EXPECT_EQ(report.find(line_at(*a, kShort, 12)), std::string::npos);
    }
    EXPECT_NE(first_line(en, kShort), first_line(de, kShort));
}

// The second run starts with whatever the first left behind in global state, so equal files show
// that nothing of it leaks into the report.
TEST(PrintDeltaVOD, TwoRunsWriteIdenticalFiles) {
    cdbio::DbBuilder other = base();
    other.words(311, 2, kNoIndex, {'G', 'H'});
    other.words(373, 9, kNoIndex, {0x1234, 0xFFFF});
    TestDb a(base()), b(other);
    std::string one = delta_of(a, b, kFull);
    EXPECT_EQ(delta_of(a, b, kFull), one);
    // Guards against two reports that agree only because both are empty of differences.
    EXPECT_GT(one.size(), title_block(a, b).size());
}

// The buffer has to be obtained before the output file is touched: a failure neither creates a
// file nor empties one that exists. The request to fail covers a single report, so it is repeated
// before each call, and the ordinary run at the end succeeds again.
TEST(PrintDeltaVOD, AllocationFailureTouchesNoFile) {
    TestDb a(base()), b(base());
    auto out = temp_path("not_written.txt");
    fail_next_report_buffer();
    EXPECT_EQ(PrintDeltaVOD(kShort, a.handle(), b.handle(), a.path().c_str(), b.path().c_str(), out.c_str()), 0);
    EXPECT_FALSE(std::filesystem::exists(out));
    testsupport::write_file(out, "keep");
    fail_next_report_buffer();
    EXPECT_EQ(PrintDeltaVOD(kShort, a.handle(), b.handle(), a.path().c_str(), b.path().c_str(), out.c_str()), 0);
    EXPECT_EQ(read_file(out), "keep");
    fail_next_report_buffer();
    EXPECT_EQ(PrintVOD(kShort, a.handle(), out.c_str()), 0);
    EXPECT_EQ(read_file(out), "keep");
    EXPECT_EQ(delta_of(a, b, kShort), title_block(a, b));
}

TEST(PrintDeltaVOD, OutputThatCannotBeWritten) {
    TestDb a(base()), b(base());
    // The directory does not exist, so the file cannot be created at all.
    auto missing = temp_path("no_dir") + "/delta.txt";
    EXPECT_EQ(PrintDeltaVOD(kShort, a.handle(), b.handle(), a.path().c_str(), b.path().c_str(), missing.c_str()), 0);
    EXPECT_FALSE(std::filesystem::exists(missing));
    // This device can be opened, but every write to it fails as if the disk were full. The error
    // thus comes up only while the bytes are written out, and must still turn into a result of 0.
    EXPECT_EQ(PrintDeltaVOD(kShort, a.handle(), b.handle(), a.path().c_str(), b.path().c_str(), "/dev/full"), 0);
    EXPECT_EQ(PrintDeltaVOD(kShort, a.handle(), b.handle(), a.path().c_str(), b.path().c_str(), nullptr), 0);
}

TEST(PrintDeltaVOD, MissingDatabaseFilesGiveEmptyStamps) {
    TestDb a(base());
    auto out = temp_path("delta.txt");
    const std::string p1 = temp_path("gone1.db"), p2 = temp_path("gone2.db");
    // The paths serve only for the title, the data comes from the open handle. A second path that
    // names no file gives empty stamps, whereas a null one gives the current time.
    EXPECT_EQ(PrintDeltaVOD(kShort, a.handle(), a.handle(), p1.c_str(), p2.c_str(), out.c_str()), 1);
    a.select();
    EXPECT_EQ(read_file(out), "\r\n" + printf_title({p1.c_str(), "", "", p2.c_str(), "", ""}) + "\r\n\r\n");
}

// The stamps of the title are local time, summer time included: in Berlin's
// zone (its rule written out, so that no zone file is needed) a winter and
// a summer time of the files.
TEST(PrintDeltaVOD, TitleStampsAreLocalTimeWithSummerTime) {
    const char* saved = std::getenv("TZ");
    // Copied at once, because setenv may invalidate the pointer that getenv returned. Afterwards
    // the pointer only tells whether the variable was set.
    const std::string before = saved != nullptr ? saved : "";
    // One hour ahead of UTC in winter and two in summer, from the last Sunday in March to the last
    // Sunday in October. 08:05 UTC is thus 9:05 in January and 10:05 in July.
    setenv("TZ", "CET-1CEST,M3.5.0,M10.5.0/3", 1);
    tzset();
    TestDb a(base()), b(base());
    set_mtime(a.path(), 1704441900);  // 2024-01-05 08:05 UTC
    set_mtime(b.path(), 1720166700);  // 2024-07-05 08:05 UTC
    auto out = temp_path("delta.txt");
    EXPECT_EQ(PrintDeltaVOD(kShort, a.handle(), b.handle(), a.path().c_str(), b.path().c_str(), out.c_str()), 1);
    if (saved != nullptr) {
        setenv("TZ", before.c_str(), 1);
    } else {
        // A variable that was not set is removed again, since an empty value can mean another zone
        // than none at all.
        unsetenv("TZ");
    }
    tzset();
    b.select();
    EXPECT_EQ(read_file(out),
              "\r\n" + printf_title({a.path().c_str(), "5.01.2024", "9:05", b.path().c_str(), "5.07.2024", "10:05"}) +
                  "\r\n\r\n");
}

// A title far longer than 255 bytes reaches the file whole, with the times
// of the files whose long names it shows.
TEST(PrintDeltaVOD, TitleLongerThan255BytesIsWrittenWhole) {
    std::string dir = temp_path("long");
    while (dir.size() < 280) dir += "/" + std::string(40, 'd');
    // Each level adds 41 bytes, so the path grows beyond 280 while no single name comes near the
    // usual limit of 255.
    std::filesystem::create_directories(dir);
    const std::string first = dir + "/first_database_of_a_long_name.db";
    ASSERT_GE(first.size(), 300u);
    // Not a database: only its name and its time are used, since the run reads from the handles of
    // a and b.
    testsupport::write_file(first, "x");
    set_mtime(first, local_time(2024, 1, 5, 9, 5));
    TestDb a(base()), b(base());
    auto out = temp_path("delta.txt");
    EXPECT_EQ(PrintDeltaVOD(kShort, a.handle(), b.handle(), first.c_str(), first.c_str(), out.c_str()), 1);
    b.select();
    const std::string got = read_file(out);
    EXPECT_EQ(got, "\r\n" + printf_title({first.c_str(), "5.01.2024", "9:05", first.c_str(), "5.01.2024", "9:05"}) +
                       "\r\n\r\n");
    // The path appears twice, so a title cut at 255 bytes could not reach this size.
    EXPECT_GT(got.size(), 2 * first.size());
}

}  // namespace
