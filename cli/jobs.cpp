// Print, delta, export and import of single databases.
#include "cli/jobs.h"

#include <cerrno>
#include <cstdio>
#include <algorithm>
#include <cstring>
#include <filesystem>
#include <new>
#include <system_error>

#include "cdbio/tools/builder.h"
#include "cdbio/tools/load.h"
#include "cdbio/lib/databases.h"
#include "cdbio/tools/json_form.h"
#include "cli/delta_views.h"
#include "cli/open_pair.h"
#include "cli/platform.h"
#include "cli/print_page.h"
#include "dbif/files.h"
#include "langstr/charset.h"
#include "print/print.h"
#include "text/text_tables.h"

namespace cli {

namespace {

// Reads all of f into out, at most kMaxJsonInput bytes; false with the
// reason in error.
bool read_bounded(std::FILE* f, std::string& out, std::string& error) {
    char buf[65536];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) {
        // The sum is tested before the append, so out never holds more than the limit: exactly 64
        // MiB is accepted, one byte more is refused, and an endless pipe ends here instead of
        // filling memory. The shift in the message turns the limit back from bytes to MiB.
        if (out.size() + n > kMaxJsonInput) {
            error =
                "larger than " + std::to_string(kMaxJsonInput >> 20) + " MiB, more than a database's JSON form holds";
            return false;
        }
        out.append(buf, n);
    }
    // fread returns 0 at the end of the file and on an error alike; only ferror tells them apart.
    // Without this test a read cut short would pass for the whole input.
    if (std::ferror(f)) {
        error = std::strerror(errno);
        return false;
    }
    return true;
}

// Opens the output for target; a refusal leaves its message and status.
bool open_output(OutputFile& file, const std::string& target, std::initializer_list<const Inputs*> inputs,
                 const char* what, std::string& message, int& status,
                 OutputFile::Content content = OutputFile::Content::text) {
    std::string reason;
    if (file.open(target, inputs, reason, content)) return true;
    // An output that is also an input is a wrong argument, hence kBadInput; every other refusal
    // counts as trouble with writing and gives kNotWritten.
    if (file.refusal() == OutputFile::Refusal::input) {
        message = file.name() + ": " + reason + "; choose another output file";
        status = kBadInput;
    } else {
        message = std::string("cannot write ") + what + " " + file.name() + " (" + reason + ")";
        status = kNotWritten;
    }
    return false;
}

// Writes bytes to the opened output.
int write_output(OutputFile& file, const std::string& bytes, const char* what, std::string& message) {
    std::string reason;
    // commit is reached only after a write that succeeded, and reason comes from whichever of the
    // two failed.
    if (file.write(bytes, reason) && file.commit(reason)) return kOk;
    // Gives "cannot write the report to standard output (...)" but "cannot write the report a.txt
    // (...)".
    message = std::string("cannot write ") + what + (file.name() == "standard output" ? " to " : " ") + file.name() +
              " (" + reason + ")";
    return kNotWritten;
}

// Part i of a batch's inputs, or null for a single job.
const Inputs* part(const std::shared_ptr<const BatchInputs>& batch, size_t i) {
    return batch ? &batch->parts[i] : nullptr;
}
static_assert(BatchInputs::kParts == 4, "every part is checked below");

// Runs print (which appends a report to a string in the job's encoding;
// false when memory ran out) and delivers the report where the job wants
// it. The target is checked before anything is printed.
template <class Print>
int deliver(const std::string& out, std::initializer_list<const Inputs*> inputs, const char* what, Print print,
            std::string& message) {
    OutputFile file;
    int status = kOk;
    if (!open_output(file, out, inputs, what, message, status)) return status;
    std::string bytes;
    try {
        // A false from print is turned into the exception that a failed allocation throws, so both
        // end in the one handler below and nothing partial reaches write_output.
        if (!print(bytes)) throw std::bad_alloc();
    } catch (const std::bad_alloc&) {
        message = std::string("cannot write ") + what + " " + file.name() + " (out of memory)";
        return kNotWritten;
    }
    return write_output(file, bytes, what, message);
}

// Room for the full report of the database at path: about the size of
// its file, so that the report is not copied as it grows. Untouched room
// takes address space only; a larger report still grows.
size_t report_room(const std::string& path) {
    // The room follows the file up to 64 MiB: a 3 MiB database reserves 3 MiB, a 500 MiB one
    // reserves 64 MiB.
    constexpr uintmax_t kMaxRoom = uintmax_t{64} << 20;
    std::error_code ec;
    const uintmax_t size = std::filesystem::file_size(path, ec);
    // A size that cannot be read gives 0, which costs only the copying as the report grows. The
    // cap is applied before the cast, so the value fits a 32-bit size_t too.
    return ec ? 0 : static_cast<size_t>(std::min(size, kMaxRoom));
}

// The code of an open database's language ("usa"), by the slot its
// language index selects.
std::string language_code_of_database(uint32_t handle) {
    set_db_ptr(handle);
    const uint8_t index = read_language_item();
    return std::string(langstr::kSlotCodes[index < langstr::kFilledSlots ? index : 0]);
}

// The lines of a printout appended to a report, and its character set.
class PrintLines final : public PrintSink {
public:
    explicit PrintLines(std::string& report) : report_(report) {}
    void charset(langstr::Charset set) override { set_ = set; }
    void section(uint16_t, const char*) override {}
    void line(uint16_t, uint16_t, const uint8_t* bytes, size_t len) override {
        report_.append(reinterpret_cast<const char*>(bytes), len);
    }
    bool wants_titles() const override { return false; }
    langstr::Charset set() const { return set_; }

private:
    std::string& report_;
    langstr::Charset set_ = langstr::Charset::iso8859_1;
};

}  // namespace

int run_print(const PrintJob& job, std::string& message, ReportFacts* facts) {
    OpenDb db;
    if (!db.open(job.db, message)) return kBadInput;
    if (facts != nullptr) facts->language = language_code_of_database(db.handle());
    Inputs inputs;
    inputs.add_database(job.db);
    int mode = job.short_list ? 1 : 0;
    return deliver(
        job.out,
        {&inputs, part(job.batch_inputs, 0), part(job.batch_inputs, 1), part(job.batch_inputs, 2),
         part(job.batch_inputs, 3)},
        "the report",
        [&](std::string& bytes) {
            if (job.form == PrintForm::html) {
                bytes = printout_page(db.handle(), job.db, job.short_list);
                if (facts != nullptr) facts->bytes = bytes.size();
                return true;
            }
            bytes.reserve(report_room(job.db));
            if (job.encoding == Encoding::native) {
                if (!write_printout(mode, db.handle(), bytes)) return false;
            } else {
                // In UTF-8: the lines decoded by the set that the printout tells.
                PrintLines lines(bytes);
                if (!print_events(mode, db.handle(), lines)) return false;
                bytes = langstr::to_utf8(lines.set(), bytes);
            }
            if (facts != nullptr) facts->bytes = bytes.size();
            return true;
        },
        message);
}

int run_delta(const DeltaJob& job, std::string& message, ReportFacts* facts) {
    OpenDb first, second;
    if (!open_pair(first, job.old_db, second, job.new_db, message)) return kTrouble;
    Inputs inputs;
    inputs.add_database(job.old_db);
    inputs.add_database(job.new_db);
    int mode = job.short_list ? 1 : 0;
    bool differs = false;
    int status = deliver(
        job.out,
        {&inputs, part(job.batch_inputs, 0), part(job.batch_inputs, 1), part(job.batch_inputs, 2),
         part(job.batch_inputs, 3)},
        "the delta report",
        [&](std::string& bytes) {
            // The report's own bytes as the library writes them while it
            // compares; every other form (UTF-8 text too, each line decoded
            // by the set of the database it comes from) from the model, as
            // is every report whose facts are asked for.
            if (job.form == DeltaForm::text && job.encoding == Encoding::native && facts == nullptr) {
                const DeltaOutcome d =
                    write_delta(mode, first.handle(), second.handle(), job.old_db.c_str(), job.new_db.c_str(), bytes);
                differs = d.differs;
                return d.written;
            }
            DeltaModel m;
            if (!collect_delta(mode, first.handle(), second.handle(), job.old_db, job.new_db, m)) return false;
            differs = m.differs;
            bytes = render_delta(m, job.form, job.encoding == Encoding::utf8, job.old_db, job.new_db);
            if (facts != nullptr) {
                delta_facts(m, *facts);
                facts->bytes = bytes.size();
            }
            return true;
        },
        message);
    if (status != kOk) return kTrouble;
    return differs ? kDiffer : kAlike;
}

int run_report(const ReportJob& job, std::string& message, ReportFacts* facts) {
    if (const PrintJob* print = std::get_if<PrintJob>(&job)) return run_print(*print, message, facts);
    return run_delta(std::get<DeltaJob>(job), message, facts);
}

// Loads the database, then claims the output, then converts: a database that cannot be read leaves
// the output alone, and a refused output saves the conversion.
int run_export(const std::string& db, const std::string& out, std::string& message) {
    cdbio::DbBuilder b;
    try {
        if (!cdbio::db_load(db, b, message)) return kBadInput;
    } catch (const std::bad_alloc&) {
        message = db + ": cannot be opened (out of memory)";
        return kBadInput;
    }
    Inputs inputs;
    inputs.add_database(db);
    OutputFile file;
    int status = kOk;
    if (!open_output(file, out, {&inputs}, "the JSON file", message, status)) return status;
    std::string text;
    try {
        // bad_alloc is itself a std::exception, so its handler has to stand first. In the other
        // order a lack of memory would be blamed on the database and return kBadInput instead of
        // kNotWritten.
        text = cdbio::to_json(b);
    } catch (const std::bad_alloc&) {
        message = "cannot write the JSON file " + file.name() + " (out of memory)";
        return kNotWritten;
    } catch (const std::exception& e) {
        message = db + ": cannot be written as JSON (" + e.what() + ")";
        return kBadInput;
    }
    return write_output(file, text, "the JSON file", message);
}

int run_import(const std::string& in, const std::string& db, std::string& message) {
    // A database is binary: as compressors do, none is written to a terminal.
    if (is_standard_output(db) && is_terminal(1)) {
        message = "a database is not written to a terminal; give a file (-o FILE) or redirect standard output";
        return kBadInput;
    }
    const bool from_stdin = in == "-";
    const std::string name = from_stdin ? std::string("standard input") : in;
    Inputs inputs;
    if (!from_stdin) inputs.add_file(in);
    OutputFile file;
    int status = kOk;
    if (!open_output(file, db, {&inputs}, "the database", message, status, OutputFile::Content::database))
        return status;
    std::string text, error, bytes;
    try {
        std::FILE* f = from_stdin ? stdin : dbif::open_file(in.c_str(), "rb");
        if (f == nullptr) {
            message = name + ": cannot read (" + std::strerror(errno) + ")";
            return kBadInput;
        }
        const bool read = read_bounded(f, text, error);
        if (!from_stdin) std::fclose(f);
        if (!read) {
            message = name + ": cannot read (" + error + ")";
            return kBadInput;
        }
        cdbio::DbBuilder b;
        if (!cdbio::from_json(text, b, error)) {
            message = name + ": " + error;
            return kBadInput;
        }
        std::string().swap(text);
        if (!b.take_image(bytes, error)) {
            message = "cannot write the database " + file.name() + " (" + error + ")";
            return kNotWritten;
        }
    } catch (const std::bad_alloc&) {
        message = name + ": cannot be read into a database (out of memory)";
        return kBadInput;
    }
    return write_output(file, bytes, "the database", message);
}

}  // namespace cli
