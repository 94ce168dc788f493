// Files the tool writes. An output goes to a temporary file beside its
// target and is renamed over the target only when complete, so a failed
// write leaves the previous file as it was. Reports on their way to
// standard output or to re-encoding are held in memory, never in a named
// file.
#pragma once

#include <sys/types.h>

#include <initializer_list>
#include <map>
#include <string>
#include <tuple>

namespace cli {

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

private:
    void add(const std::string& path, const std::string& description);

    // Device and inode of a file (name empty), or of its directory and its name.
    using Key = std::tuple<dev_t, ino_t, std::string>;
    std::map<Key, std::string> places_;
};

// An output file being written: open() checks the target and creates the
// temporary, commit() gives it the target's mode and renames it over the
// target. Destroyed uncommitted, the temporary is removed.
class OutputFile {
public:
    enum class Refusal { none, input, not_regular, cannot_create };

    OutputFile() = default;
    OutputFile(const OutputFile&) = delete;
    OutputFile& operator=(const OutputFile&) = delete;
    ~OutputFile();

    // On failure stores the reason in error ("a directory, not a regular
    // file", "Permission denied", or for an input "is the database X") and
    // tells why in refusal().
    bool open(const std::string& target, std::initializer_list<const Inputs*> inputs, std::string& error);
    Refusal refusal() const { return refusal_; }
    const std::string& temp_path() const { return temp_; }

    // Writes bytes to the temporary (replacing what it holds).
    bool write(const std::string& bytes, std::string& error);
    bool commit(std::string& error);

private:
    void discard();

    std::string target_, temp_;
    unsigned mode_ = 0;
    int uid_ = -1, gid_ = -1;
    Refusal refusal_ = Refusal::none;
};

// A file that exists only in memory (or, where the system has no memory
// files, an unlinked temporary). path() opens it again for the print
// library; read() gives what was written there.
class MemoryFile {
public:
    MemoryFile() = default;
    MemoryFile(const MemoryFile&) = delete;
    MemoryFile& operator=(const MemoryFile&) = delete;
    ~MemoryFile();

    bool create(std::string& error);
    const std::string& path() const { return path_; }
    // After the writer is done; removes a fallback temporary's name.
    bool read(std::string& bytes);

private:
    int fd_ = -1;
    std::string path_, named_;
};

// Writes all bytes to fd (retrying short writes); false with errno set.
bool write_fd(int fd, const char* data, size_t size);

// SIGINT, SIGTERM, SIGHUP and SIGPIPE remove the temporary files of this
// process before it ends of the signal. Signals that the caller ignores
// stay ignored.
void install_cleanup_handlers();

}  // namespace cli
