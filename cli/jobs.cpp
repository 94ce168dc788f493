// Print, delta, export and import of single databases.
#include "cli/jobs.h"

#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "cdbio/builder.h"
#include "cdbio/cdbio.h"
#include "cdbio/json_form.h"
#include "cdbio/utf8.h"
#include "cli/open_pair.h"
#include "dbprint.h"
#include "print/print.h"

namespace cli {

namespace {


bool read_all(std::FILE* f, std::string& out) {
    char buf[65536];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) out.append(buf, n);
    return !std::ferror(f);
}

bool read_file(const std::string& path, std::string& out) {
    std::FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) return false;
    bool ok = read_all(f, out);
    std::fclose(f);
    return ok;
}

// Opens the output file for target (empty: standard output, nothing to
// open); a refusal leaves its message and status.
bool open_output(OutputFile& file, const std::string& target, std::initializer_list<const Inputs*> inputs,
                 const char* what, std::string& message, int& status) {
    if (target.empty()) return true;
    std::string reason;
    if (file.open(target, inputs, reason)) return true;
    if (file.refusal() == OutputFile::Refusal::input) {
        message = target + ": " + reason + "; choose another output file";
        status = kBadInput;
    } else {
        message = std::string("cannot write ") + what + " " + target + " (" + reason + ")";
        status = kNotWritten;
    }
    return false;
}

// Writes bytes to the opened output file, or to standard output.
int write_output(OutputFile& file, const std::string& target, const std::string& bytes, const char* what,
                 std::string& message) {
    if (target.empty()) {
        if (write_fd(STDOUT_FILENO, bytes.data(), bytes.size())) return kOk;
        message = std::string("cannot write ") + what + " to standard output (" + std::strerror(errno) + ")";
        return kNotWritten;
    }
    std::string reason;
    if (file.write(bytes, reason) && file.commit(reason)) return kOk;
    message = std::string("cannot write ") + what + " " + target + " (" + reason + ")";
    return kNotWritten;
}

// Runs print (a report into a file path; returns the entry point's result)
// into memory, then delivers the report where the job wants it, in its
// encoding. The target is checked before anything is printed.
template <class Print>
int deliver(const std::string& out, std::initializer_list<const Inputs*> inputs, Encoding encoding, const char* what,
            Print print, std::string& message) {
    OutputFile file;
    int status = kOk;
    if (!open_output(file, out, inputs, what, message, status)) return status;
    MemoryFile memory;
    std::string bytes;
    if (!memory.create(message)) return kNotWritten;
    if (print(memory.path().c_str()) != 1 || !memory.read(bytes)) {
        message = std::string("cannot write ") + what + " (into memory, before " +
                  (out.empty() ? std::string("standard output") : out) + ")";
        return kNotWritten;
    }
    if (encoding == Encoding::utf8) bytes = cdbio::latin1_to_utf8(bytes);
    return write_output(file, out, bytes, what, message);
}

}  // namespace

int write_result(const std::string& out, const Inputs& inputs, const std::string& bytes, const char* what,
                 std::string& message) {
    OutputFile file;
    int status = kOk;
    if (!open_output(file, out, {&inputs}, what, message, status)) return status;
    return write_output(file, out, bytes, what, message);
}

int run_print(const PrintJob& job, std::string& message) {
    OpenDb db;
    if (!db.open(job.db, message)) return kBadInput;
    Inputs inputs;
    inputs.add_database(job.db);
    int mode = job.short_list ? 1 : 0;
    return deliver(job.out, {&inputs, job.batch_inputs.get()}, job.encoding, "the report",
                   [&](const char* path) { return PrintVOD(mode, db.handle(), path); }, message);
}

int run_delta(const DeltaJob& job, std::string& message) {
    OpenDb first, second;
    if (!open_pair(first, job.old_db, second, job.new_db, message)) return kBadInput;
    Inputs inputs;
    inputs.add_database(job.old_db);
    inputs.add_database(job.new_db);
    int mode = job.short_list ? 1 : 0;
    bool differs = false;
    int status = deliver(job.out, {&inputs, job.batch_inputs.get()}, job.encoding, "the delta report",
                         [&](const char* path) {
                             const DeltaOutcome d = write_delta(mode, first.handle(), second.handle(),
                                                                job.old_db.c_str(), job.new_db.c_str(), path);
                             differs = d.differs;
                             return d.written ? 1 : 0;
                         },
                         message);
    // Like diff(1): trouble is 2, so that 1 always means "they differ".
    if (status != kOk) return kBadInput;
    return differs ? kDiffer : kOk;
}

int run_export(const std::string& db, const std::string& out, std::string& message) {
    cdbio::DbBuilder b;
    if (!cdbio::db_load(db, b, message)) return kBadInput;
    Inputs inputs;
    inputs.add_database(db);
    OutputFile file;
    int status = kOk;
    if (!open_output(file, out, {&inputs}, "the JSON file", message, status)) return status;
    std::string text;
    try {
        text = cdbio::to_json(b);
    } catch (const std::exception& e) {
        message = db + ": cannot be written as JSON (" + e.what() + ")";
        return kBadInput;
    }
    return write_output(file, out, text, "the JSON file", message);
}

int run_import(const std::string& in, const std::string& db, std::string& message) {
    std::string text;
    std::string name = in == "-" ? std::string("standard input") : in;
    bool ok = in == "-" ? read_all(stdin, text) : read_file(in, text);
    if (!ok) {
        message = name + ": cannot read (" + std::strerror(errno) + ")";
        return kBadInput;
    }
    Inputs inputs;
    if (in != "-") inputs.add_file(in);
    OutputFile file;
    int status = kOk;
    if (!open_output(file, db, {&inputs}, "the database", message, status)) return status;
    cdbio::DbBuilder b;
    std::string error;
    if (!cdbio::from_json(text, b, error)) {
        message = name + ": " + error;
        return kBadInput;
    }
    // The builder writes a database of its own beside the temporary and
    // renames it there; the temporary then takes the target's place.
    if (!b.write(file.temp_path(), &error) || !file.commit(error)) {
        // The builder's messages begin with the path it was given.
        const std::string prefix = file.temp_path() + ": ";
        if (error.compare(0, prefix.size(), prefix) == 0) error.erase(0, prefix.size());
        message = "cannot write the database " + db + " (" + error + ")";
        return kNotWritten;
    }
    return kOk;
}

}  // namespace cli
