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
    std::vector<std::string> context;  // context: the heading lines
    DeltaKind kind = DeltaKind::changed;  // context: of the row that follows; row: its kind
    uint16_t index = 0;                   // row: its row index
    bool first_line = false;              // row: the report's first line
    std::string old_line, new_line;       // row: as built, ISO-8859-1, line endings included
    std::vector<FieldRange> fields;       // row, changed: the differing columns
};

struct DeltaSection {
    uint16_t id = 0;
    std::string title;  // ISO-8859-1, "" when the section has no name
    std::vector<DeltaItem> items;
    size_t removed = 0, added = 0, changed = 0;
};

struct DeltaModel {
    std::string title;  // the title line, ISO-8859-1
    std::vector<DeltaSection> sections;
    bool differs = false;
};

// Runs the comparison of two open databases into a model; false when
// memory could not be had.
bool collect_delta(int32_t mode, uint32_t first, uint32_t second, const std::string& first_path,
                   const std::string& second_path, DeltaModel& model);

// The text report's bytes; with colour, ANSI SGR codes that end before
// every line ending (so that pagers keep the columns).
std::string render_text(const DeltaModel& m, bool color);
// One line per differing section and a total, ISO-8859-1.
std::string render_summary(const DeltaModel& m);
// UTF-8 JSON, schema "dbprint-delta" version 1 (README).
std::string render_json(const DeltaModel& m, const std::string& old_path, const std::string& new_path);
// A self-contained UTF-8 HTML page.
std::string render_html(const DeltaModel& m, const std::string& old_path, const std::string& new_path);

enum class DeltaForm { text, summary, html, json };

struct DeltaViewJob {
    std::string old_db, new_db, out;  // out empty: standard output
    bool short_list = false;
    Encoding encoding = Encoding::latin1;  // text and summary
    DeltaForm form = DeltaForm::text;
};

// Exit status as for the delta report: 0 alike, 1 they differ, 2 trouble.
int run_delta_view(const DeltaViewJob& job, std::string& message);

// --color: "always", "never", or "auto" (a terminal, NO_COLOR unset or
// empty, and TERM not "dumb").
bool color_wanted(const std::string& option, bool to_terminal);

}  // namespace cli
