// The single jobs of the command-line tool: print, delta, export, import.
// Each returns its exit status and leaves a message for the user in message
// (empty when there is nothing to say).
#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <variant>
#include <vector>

#include "cli/output_file.h"

namespace cli {

// Exit statuses of print, export and import (and of any misuse).
inline constexpr int kOk = 0;
inline constexpr int kNotWritten = 1;  // the report or file could not be written
inline constexpr int kBadInput = 2;    // bad arguments, a database or JSON that cannot be read

// Exit statuses of delta, as diff(1)'s: 1 always means "they differ", so
// every failure, a report not written too, is trouble.
inline constexpr int kAlike = 0;
inline constexpr int kDiffer = 1;
inline constexpr int kTrouble = 2;
static_assert(kTrouble == kBadInput, "misuse is 2 for every command");

// The largest JSON input that import reads: far more than the form of any
// database of the system (the fully populated sample is under 2 MiB).
inline constexpr size_t kMaxJsonInput = size_t{64} << 20;

// native: the report's own bytes, in the character set of its database's
// language; utf8: decoded for a UTF-8 terminal or editor.
enum class Encoding { native, utf8 };

// The forms of a printout: the text report, or an HTML page (UTF-8).
enum class PrintForm { text, html };

// The forms of a delta: the text report, the same in colour, a summary per
// section, an HTML page or JSON (both UTF-8). The text report and the
// summary come in the job's encoding.
enum class DeltaForm { text, colored, summary, html, json };

// The files that no report of a batch may replace: its inputs, in parts
// gathered side by side (a database costs a score of calls on the system,
// which for hundreds of them add up before any worker starts).
struct BatchInputs {
    static constexpr size_t kParts = 4;
    Inputs parts[kParts];
};

struct PrintJob {
    std::string db;
    std::string out;  // empty or "-": standard output
    bool short_list = false;
    Encoding encoding = Encoding::native;
    PrintForm form = PrintForm::text;
    // Every input of the batch the job is part of, which the report must
    // not replace either (null: a single job).
    std::shared_ptr<const BatchInputs> batch_inputs;
};

struct DeltaJob {
    std::string old_db;
    std::string new_db;
    std::string out;  // empty: standard output
    bool short_list = false;
    Encoding encoding = Encoding::native;
    DeltaForm form = DeltaForm::text;
    std::shared_ptr<const BatchInputs> batch_inputs;  // as for PrintJob
};

// A job of a batch of reports.
using ReportJob = std::variant<PrintJob, DeltaJob>;

// What the index of a batch shows of a report beside its status, as the
// job that wrote it found it.
struct ReportFacts {
    size_t removed = 0, added = 0, changed = 0;  // a delta's lines
    std::vector<std::string> sections;           // the sections a delta touches, UTF-8, in report order
    std::string language;                        // a printout's language code
    size_t bytes = 0;                            // the size of the report written
};

// With facts, the job fills them in.
int run_print(const PrintJob& job, std::string& message, ReportFacts* facts = nullptr);
// kAlike, kDiffer or kTrouble.
int run_delta(const DeltaJob& job, std::string& message, ReportFacts* facts = nullptr);
int run_report(const ReportJob& job, std::string& message, ReportFacts* facts = nullptr);
// out empty or "-": standard output.
int run_export(const std::string& db, const std::string& out, std::string& message);
// in "-": standard input; db as out of run_export.
int run_import(const std::string& in, const std::string& db, std::string& message);

}  // namespace cli
