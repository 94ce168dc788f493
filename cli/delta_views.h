// The other forms of a delta, built from the comparison's events: a
// summary per section, the text report in colour, an HTML page and JSON.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "cli/jobs.h"
#include "print/delta_events.h"

namespace cli {

// One difference as the text report shows it, in the order of the report.
struct DeltaItem {
    enum class Type { gap, context, row };
    Type type = Type::row;
    std::vector<std::string> context;     // context: the heading lines
    DeltaKind kind = DeltaKind::changed;  // context: of the row that follows; row: its kind
    uint16_t index = 0;                   // row: its row index
    bool first_line = false;              // row: the report's first line
    std::string old_line, new_line;       // row: as built, line endings included
    std::vector<FieldRange> fields;       // row, changed: the differing columns
};

struct DeltaSection {
    uint16_t id = 0;
    std::string title;                                   // "" when the section has no name
    langstr::Charset set = langstr::Charset::iso8859_1;  // of the title
    std::vector<DeltaItem> items;
    size_t removed = 0, added = 0, changed = 0;
};

// Lines and texts are bytes in the character set of the database they come
// from: old lines in old_set; new lines, the title and context lines in
// new_set; a section's title in its own set.
struct DeltaModel {
    langstr::Charset old_set = langstr::Charset::iso8859_1, new_set = langstr::Charset::iso8859_1;
    std::string title;  // the title line
    std::vector<DeltaSection> sections;
    bool differs = false;
};

// Runs the comparison of two open databases into a model; false when
// memory could not be had.
bool collect_delta(int32_t mode, uint32_t first, uint32_t second, const std::string& first_path,
                   const std::string& second_path, DeltaModel& model);

// The text report's bytes, or with utf8 each line decoded by its set; with
// colour, ANSI SGR codes that end before every line ending (so that pagers
// keep the columns).
std::string render_text(const DeltaModel& m, bool color, bool utf8 = false);
// One line per differing section and a total; the section names as the
// report's bytes or, with utf8, decoded.
std::string render_summary(const DeltaModel& m, bool utf8 = false);
// UTF-8 JSON, schema "dbprint-delta" version 1 (README).
std::string render_json(const DeltaModel& m, const std::string& old_path, const std::string& new_path);
// A self-contained UTF-8 HTML page.
std::string render_html(const DeltaModel& m, const std::string& old_path, const std::string& new_path);

// The bytes of a delta in a form other than the plain text report in the
// database's own bytes (which the print library writes as it compares);
// utf8 applies to the text forms.
std::string render_delta(const DeltaModel& m, DeltaForm form, bool utf8, const std::string& old_path,
                         const std::string& new_path);

// The facts of a delta for a batch's index: its counts and the names of
// the sections that differ (UTF-8, each once, in report order).
void delta_facts(const DeltaModel& m, ReportFacts& facts);

// --color: "always", "never", or "auto" (a terminal, NO_COLOR unset or
// empty, and TERM not "dumb").
bool color_wanted(const std::string& option, bool to_terminal);

}  // namespace cli
