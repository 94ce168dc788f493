// Print, delta, export and import of single databases.
#include "cli/jobs.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iostream>
#include <iterator>
#include <sstream>

#include "cdbio/builder.h"
#include "cdbio/cdbio.h"
#include "cdbio/json_form.h"
#include "dbprint.h"
#include "print/print.h"

namespace cli {

namespace {

// An open database, closed at scope exit.
class OpenDb {
public:
    bool open(const std::string& path, std::string& error) { return cdbio::db_open(path, handle_, error); }
    ~OpenDb() {
        if (handle_) cdbio::db_close(handle_);
    }
    uint32_t handle() const { return handle_; }

private:
    uint32_t handle_ = 0;
};

// A temporary file for a report that goes elsewhere afterwards; removed at
// scope exit.
class TempFile {
public:
    bool create(std::string& error) {
        const char* dir = std::getenv("TMPDIR");
        path_ = std::string(dir && *dir ? dir : "/tmp") + "/dbprint-XXXXXX";
        int fd = mkstemp(path_.data());
        if (fd < 0) {
            error = "cannot create a temporary file in " + path_.substr(0, path_.rfind('/')) + " (" +
                    std::strerror(errno) + ")";
            path_.clear();
            return false;
        }
        close(fd);
        return true;
    }
    ~TempFile() {
        if (!path_.empty()) unlink(path_.c_str());
    }
    const std::string& path() const { return path_; }

private:
    std::string path_;
};

// Whether two paths name the same existing file.
bool same_file(const std::string& a, const std::string& b) {
    struct stat sa, sb;
    return stat(a.c_str(), &sa) == 0 && stat(b.c_str(), &sb) == 0 && sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

// Refuses an output that would overwrite an input database.
bool output_clear(const std::string& out, std::initializer_list<const std::string*> inputs, std::string& message) {
    for (const std::string* in : inputs) {
        if (!out.empty() && same_file(out, *in)) {
            message = out + ": is the database " + *in + " itself; choose another output file";
            return false;
        }
    }
    return true;
}

// Why a file cannot be written, as far as the system tells.
std::string write_reason(const std::string& path) {
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
    if (fd < 0) return std::strerror(errno);
    close(fd);
    return "write failed";
}

std::string not_written(const std::string& what, const std::string& path) {
    return "cannot write " + what + " " + path + " (" + write_reason(path) + ")";
}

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

// Writes bytes to path, or to standard output when path is empty.
bool write_out(const std::string& path, const std::string& bytes) {
    if (path.empty()) {
        bool ok = std::fwrite(bytes.data(), 1, bytes.size(), stdout) == bytes.size();
        return std::fflush(stdout) == 0 && ok;
    }
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return false;
    bool ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    return std::fclose(f) == 0 && ok;
}

// Runs print (a report into a file path; returns the entry point's result)
// so that the report lands where the job wants it, in its encoding.
template <class Print>
int deliver(const std::string& out, Encoding encoding, const char* what, Print print, std::string& message) {
    if (!out.empty() && encoding == Encoding::latin1) {
        if (print(out.c_str()) == 1) return kOk;
        message = not_written(what, out);
        return kNotWritten;
    }
    TempFile tmp;
    if (!tmp.create(message)) return kNotWritten;
    std::string bytes;
    if (print(tmp.path().c_str()) != 1 || !read_file(tmp.path(), bytes)) {
        message = std::string("cannot write ") + what + " (temporary file " + tmp.path() + ")";
        return kNotWritten;
    }
    if (encoding == Encoding::utf8) bytes = cdbio::latin1_to_utf8(bytes);
    if (!write_out(out, bytes)) {
        message = out.empty() ? std::string("cannot write ") + what + " to standard output (" + std::strerror(errno) + ")"
                              : not_written(what, out);
        return kNotWritten;
    }
    return kOk;
}

}  // namespace

int run_print(const PrintJob& job, std::string& message) {
    OpenDb db;
    if (!db.open(job.db, message)) return kBadInput;
    if (!output_clear(job.out, {&job.db}, message)) return kBadInput;
    int mode = job.short_list ? 1 : 0;
    return deliver(job.out, job.encoding, "the report",
                   [&](const char* path) { return PrintVOD(mode, db.handle(), path); }, message);
}

int run_delta(const DeltaJob& job, std::string& message) {
    OpenDb first, second;
    if (!first.open(job.old_db, message) || !second.open(job.new_db, message)) return kBadInput;
    if (!output_clear(job.out, {&job.old_db, &job.new_db}, message)) return kBadInput;
    int mode = job.short_list ? 1 : 0;
    bool differs = false;
    int status = deliver(job.out, job.encoding, "the delta report",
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
    if (!output_clear(out, {&db}, message)) return kBadInput;
    std::string text;
    try {
        text = cdbio::to_json(b);
    } catch (const std::exception& e) {
        message = db + ": cannot be written as JSON (" + e.what() + ")";
        return kBadInput;
    }
    if (!write_out(out, text)) {
        message = out.empty() ? std::string("cannot write to standard output (") + std::strerror(errno) + ")"
                              : not_written("the JSON file", out);
        return kNotWritten;
    }
    return kOk;
}

int run_import(const std::string& in, const std::string& db, std::string& message) {
    std::string text;
    std::string name = in == "-" ? std::string("standard input") : in;
    bool ok = in == "-" ? read_all(stdin, text) : read_file(in, text);
    if (!ok) {
        message = name + ": cannot read (" + std::strerror(errno) + ")";
        return kBadInput;
    }
    cdbio::DbBuilder b;
    std::string error;
    if (!cdbio::from_json(text, b, error)) {
        message = name + ": " + error;
        return kBadInput;
    }
    if (!b.write(db, &error)) {
        message = "cannot write the database " + error;
        return kNotWritten;
    }
    return kOk;
}

}  // namespace cli
