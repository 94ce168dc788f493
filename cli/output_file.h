// Files the tool writes. An output that is a regular file (or a new name)
// goes to a temporary file beside its target and is renamed over the target
// only when complete, so a failed write leaves the previous file as it was.
// Standard output, a device, a FIFO, a socket and whatever target is the
// file open on descriptor 1 or 2 (by any name: /dev/stdout, /proc/self/fd/1,
// a link to it, the log that standard output is appended to) are streams:
// written in place, in order, as every Unix tool writes them; on Windows
// the devices (NUL, CON) and pipes are. The policy is output_file.cpp; the
// calls on the system it needs are output_primitives.h, given by
// output_file_posix.cpp and output_file_win32.cpp.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <functional>
#include <initializer_list>
#include <map>
#include <memory>
#include <string>
#include <tuple>

namespace cli {

// A file's key: device and inode of a file (name empty), or of its
// directory and its name (on Windows: volume serial number and file index).
using FileKey = std::tuple<uint64_t, uint64_t, std::string>;

namespace sys {
class Temporary;
// The keys a path is known by: its file's if it exists, and its directory's
// with its name.
void file_keys(const std::string& path, const std::function<void(const FileKey&)>& fn);
// The file SQLite opens for the database path when path is a link (its
// files lie beside that one), or empty.
std::string database_behind(const std::string& path);
}  // namespace sys

// The files that no output of a command may replace: its input files, and
// for each input database the files SQLite keeps beside it. They are known
// by device and inode (so a hard link is the same file) and by directory and
// name (so a name not yet created is as well).
class Inputs {
public:
    void add_file(const std::string& path);
    void add_database(const std::string& path);
    // What out would replace ("the database a.db"), or null.
    const std::string* clash(const std::string& out) const;
    // The same for an open descriptor.
    const std::string* clash(int fd) const;

private:
    void add(const std::string& path, const std::string& description);

    std::map<FileKey, std::string> places_;
};

// True for the names that mean standard output: "" and "-".
bool is_standard_output(const std::string& target);

// An output being written: open() checks the target and creates the
// temporary (or opens the stream), write() delivers the bytes, commit()
// gives a temporary the target's mode and renames it over the target.
// Destroyed uncommitted, the temporary is removed.
class OutputFile {
public:
    enum class Refusal { none, input, not_writable, cannot_create };
    // What the output is: a database may not replace a file whose log
    // (-wal, -shm, a hot -journal) lies beside it, which SQLite would
    // apply to the new database.
    enum class Content { text, database };

    OutputFile();
    OutputFile(const OutputFile&) = delete;
    OutputFile& operator=(const OutputFile&) = delete;
    ~OutputFile();

    // target: a path, or standard output (is_standard_output). On failure
    // stores the reason in error ("a directory, not a file", "cannot create
    // a temporary file in D (Permission denied)", or for an input "is the
    // database X") and tells why in refusal().
    bool open(const std::string& target, std::initializer_list<const Inputs*> inputs, std::string& error,
              Content content = Content::text);
    Refusal refusal() const { return refusal_; }
    // The target in messages: its name, or "standard output".
    const std::string& name() const { return name_; }

    // Writes all bytes (once per output).
    bool write(const std::string& bytes, std::string& error);
    bool commit(std::string& error);

private:
    bool open_stream(int fd, bool own, std::initializer_list<const Inputs*> inputs, std::string& error);
    bool open_replacement(const std::string& path, std::initializer_list<const Inputs*> inputs, std::string& error,
                          Content content);
    bool refuse(Refusal why, std::string& error, std::string reason);
    void discard();

    std::string name_;
    std::unique_ptr<sys::Temporary> temp_;
    int fd_ = -1;          // a stream's descriptor
    bool own_fd_ = false;  // opened here (closed at commit), not inherited
    Refusal refusal_ = Refusal::none;
};

// A key that every name of the file an output to target would write shares
// (a symbolic or hard link, a name not yet created in the same directory).
std::string output_identity(const std::string& target);

// Writes all bytes to fd (retrying short writes); false with errno set.
bool write_fd(int fd, const char* data, size_t size);

// SIGINT, SIGTERM, SIGHUP, SIGQUIT and SIGPIPE remove the temporary files
// of this process before it ends of the signal. Signals that the caller
// ignores stay ignored. A file-size limit (SIGXFSZ) is a write error.
void install_cleanup_handlers();

// Removes what a worker process that died before its cleanup left beside
// target: its temporary files.
void remove_temporaries_of(pid_t worker, const std::string& target);

// A worker of a batch renames its outputs in a state that a stop waits
// for until the worker has reported, so that every output renamed is
// counted: on Windows it holds the batch's mutex (a HANDLE), which the
// parent takes before it ends the workers; elsewhere the stop signals are
// held off from the rename until the worker ends. enter_commit() enters
// it once, leave_commit() leaves it.
#ifdef _WIN32
void set_commit_lock(void* mutex);
#else
void hold_stops_at_commit();
#endif
void enter_commit();
void leave_commit();

}  // namespace cli
