// The comparison of two printouts as a stream of events, for whatever shows
// it: the text delta report is one consumer, the tool's summary, coloured,
// HTML and JSON forms are others. Nothing of this is exported from the DLL.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "langstr/languages.h"

// A line of one printout as the engine built it, line endings included.
// Empty (len 0) on the side that has no line.
struct DeltaLine {
    const uint8_t* bytes = nullptr;
    size_t len = 0;
};

// Columns [begin, end) in which the old and the new line of a changed pair
// differ; either line may end before end.
struct FieldRange {
    uint16_t begin;
    uint16_t end;
};

enum class DeltaKind : uint8_t { removed, added, changed };

// The database a line or text of the comparison comes from.
enum class DeltaSide : uint8_t { first, second };

struct DeltaRow {
    DeltaKind kind;
    uint16_t section;    // section id of the line (removed: the first database's)
    uint16_t row;        // row index within the printout's section
    DeltaLine old_line;  // first database (none for added)
    DeltaLine new_line;  // second database (none for removed)
    // changed: the differing fields, left to right. A field is a run of
    // characters that stands apart from its neighbours by two or more blanks
    // at the same columns in both lines.
    const FieldRange* fields = nullptr;
    size_t field_count = 0;
    // The report's first line (section 0, before every section of the list);
    // the text report writes its new form whole.
    bool first_line = false;
};

class DeltaSink {
public:
    virtual ~DeltaSink() = default;
    // Before every other event: the character sets of the two databases'
    // languages, in which their lines and texts are.
    virtual void charsets(langstr::Charset /*first*/, langstr::Charset /*second*/) {}
    // The title line (no line ending), in the second database's language.
    virtual void title(const uint8_t* text, size_t len) = 0;
    // Before the first event of a section that differs, and again whenever
    // the section changes. The title is NUL-terminated text in the language
    // of the database the section's lines come from, named by from ("" when the
    // section has no name of its own).
    virtual void section(uint16_t id, const char* title, DeltaSide from) = 0;
    // The two printouts stand on different rows: the rows that follow, up to
    // the next changed pair or gap, are found on one side only.
    virtual void gap() = 0;
    // The heading lines (of the second database) that give the next row its
    // context, written at most once per group of headings; next is the kind
    // of the row that follows.
    virtual void context(const DeltaLine* lines, size_t count, DeltaKind next) = 0;
    virtual void row(const DeltaRow& r) = 0;
    // The comparison is complete; differs tells whether any row was reported.
    virtual void end(bool differs) = 0;
    // Whether changed rows carry their fields (field_count stays 0 when not).
    virtual bool wants_fields() const { return true; }
    // Whether section events carry the title (it is "" when not).
    virtual bool wants_titles() const { return true; }
};

// Changed fields of a pair of lines, as the text report blanks them: at most
// cap ranges into out, returns how many. Trailing white space is ignored.
size_t changed_fields(const uint8_t* old_line, size_t old_len, const uint8_t* new_line, size_t new_len, FieldRange* out,
                      size_t cap);

// The text report's mark in front of a removed line.
inline constexpr char kRemovedMark[] = "-- ";

// The change line of a pair as the text report writes it: the new line with
// the fields that did not change blanked out, ended by a bare LF.
std::string changed_line_text(const uint8_t* old_line, size_t old_len, const uint8_t* new_line, size_t new_len);
// The same into out (emptied first), which allocates nothing while out
// has room for both lines and a few bytes.
void changed_line_text(const uint8_t* old_line, size_t old_len, const uint8_t* new_line, size_t new_len,
                       std::string& out);

// The name of a section for overviews, in the language of the engine in
// progress: a label line's label, or the column titles of the table or heading the
// section belongs to; "" when it has none. Written NUL-terminated into buf.
inline constexpr size_t kSectionTitleSize = 512;
void section_title(uint16_t id, char* buf, size_t size);

// Runs a delta of two open databases (mode as for PrintDeltaVOD) into sink,
// as a call of its own (print/print.h). first_path and second_path name them
// in the title (second_path null: the first again, stamped now). Returns
// false, with no event sent, when a handle is not open.
bool delta_events(int32_t mode, uint32_t first_db, uint32_t second_db, const char* first_path, const char* second_path,
                  DeltaSink& sink);
