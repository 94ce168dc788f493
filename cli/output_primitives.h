// The few calls on the system that the outputs' policy (output_file.cpp)
// is written over; output_file_posix.cpp and output_file_win32.cpp give
// them. A file is known by its identity (device and inode, or volume
// serial number and file index), never by its name.
#pragma once

#include <cstdint>
#include <string>

#include "cli/output_file.h"

namespace cli::sys {

// What a target's name leads to now.
enum class Kind { missing, regular, directory, block_device, stream };
Kind kind_of(const std::string& target);

// The descriptor, 1 or 2, whose open file the target is (whatever name it
// is given by), or another descriptor that the target names (/dev/fd/N);
// -1 when it is none.
int descriptor_of(const std::string& target);
// Opens a stream target (a device, a FIFO, a socket, a pipe) for writing;
// -1 with the reason.
int open_stream(const std::string& target, std::string& reason);
// Whether descriptor fd is open for writing; else the reason.
bool writable(int fd, std::string& reason);
// The identity of the file open on fd, when it is one on disk.
bool identity_of(int fd, FileKey& key);
bool close_descriptor(int fd, std::string& reason);

// The file a target replaces: a symbolic link is followed (the file it
// names is replaced, the link stays). Empty, with the reason, for a link
// that leads nowhere.
std::string replaced_path(const std::string& target, std::string& reason);
// The file a link that leads nowhere would create, or the target itself.
std::string dangling_path(const std::string& target);
// The size of the file at path without following a link; false when there
// is none.
bool size_of(const std::string& path, uint64_t& size);
// A name for path when it has no key (neither it nor its folder exists).
std::string plain_name(const std::string& path);

// A temporary file beside its target, written through the descriptor that
// created it and renamed over the target at commit; removed when a signal
// ends the process meanwhile.
class Temporary {
public:
    Temporary() = default;
    Temporary(const Temporary&) = delete;
    Temporary& operator=(const Temporary&) = delete;
    ~Temporary() { discard(); }

    // Creates the temporary beside path (the file it will replace).
    bool create(const std::string& path, std::string& reason);
    bool write(const std::string& bytes, std::string& reason);
    // Gives it the target's mode (and owner), makes it durable and renames
    // it over the target.
    bool commit(std::string& reason);
    void discard();

private:
#ifdef _WIN32
    void* handle_ = nullptr;
    std::wstring path_, target_;
#else
    int dir_ = -1, fd_ = -1;
    std::string name_, target_;
    unsigned mode_ = 0;
    int uid_ = -1, gid_ = -1;
#endif
};

// When set, called with the path of each temporary once it is created (the
// tests replace it there, as someone writing in the folder could).
extern void (*after_create)(const std::string& path);

// Removes the temporaries that process pid left in the folder of path.
void remove_temporaries_in(const std::string& path, long pid);

}  // namespace cli::sys
