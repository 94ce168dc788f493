// Temporary files beside their targets, streams written in place, and the
// removal of temporaries when a signal ends the process.
#include "cli/output_file.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <vector>

namespace cli {

namespace {

namespace fs = std::filesystem;

// The temporary file of this process that a signal handler must remove (a
// process writes one output at a time).
constexpr size_t kSlotSize = 4352;
struct Slot {
    // A fixed array, since a signal handler may not allocate memory or rely on a std::string that
    // the interrupted code was changing.
    char path[kSlotSize];
    volatile sig_atomic_t used;
};
Slot g_slot;

// The path is copied before used is set, so the handler cannot unlink half a name. A path of
// kSlotSize bytes or more, or a second path while the slot is taken, is not recorded; discard()
// still removes such a file.
void remember(const std::string& path) {
    if (path.size() >= kSlotSize || g_slot.used) return;
    std::memcpy(g_slot.path, path.c_str(), path.size() + 1);
    g_slot.used = 1;
}

// The comparison keeps a path that was never recorded from freeing the slot of another one.
void forget(const std::string& path) {
    if (g_slot.used && path == g_slot.path) g_slot.used = 0;
}

// Calls only what a signal handler may call. The signal is blocked while its handler runs, so the
// raised one takes effect on return, with the default action: the parent sees a process ended by
// that signal, not a normal exit.
extern "C" void remove_temporaries(int sig) {
    if (g_slot.used) unlink(g_slot.path);
    signal(sig, SIG_DFL);
    raise(sig);
}

// Holds off the signals that remove temporaries while one is created and
// not yet remembered.
class SignalsHeld {
public:
    SignalsHeld() {
        sigset_t set;
        sigemptyset(&set);
        for (int sig : {SIGINT, SIGTERM, SIGHUP, SIGPIPE}) sigaddset(&set, sig);
        // The previous mask is kept, so a signal that the caller had already blocked stays blocked
        // afterwards.
        sigprocmask(SIG_BLOCK, &set, &old_);
    }
    ~SignalsHeld() { sigprocmask(SIG_SETMASK, &old_, nullptr); }

private:
    sigset_t old_;
};

// "out.db" gives ".", "/a/b" gives "/a"; the result can thus be put before "/" and a name.
std::string dir_of(const std::string& path) {
    fs::path parent = fs::path(path).parent_path();
    return parent.empty() ? std::string(".") : parent.string();
}

// The mask can be read only by setting it, so it is zero for a moment and put back at once. It
// belongs to the whole process: no other thread may create files between the two calls.
mode_t current_umask() {
    mode_t m = umask(0);
    umask(m);
    return m;
}

// The name of a temporary of process pid begins with this; the batch
// finds what a dead worker left by it.
std::string temporary_prefix(pid_t pid) { return ".dbprint-" + std::to_string(pid) + "-"; }

// The file a target replaces: a symbolic link is followed (the file it
// names is replaced, the link stays). Empty, with errno set, for a link
// that leads nowhere.
std::string replaced_path(const std::string& target) {
    struct stat st;
    // A name that does not exist yet is returned as it is, since it is a valid new target; only a
    // link needs resolving.
    if (lstat(target.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return target;
    char* real = realpath(target.c_str(), nullptr);
    if (real == nullptr) return std::string();
    std::string path = real;
    std::free(real);
    return path;
}

// The descriptor that a name of an inherited descriptor stands for
// (/dev/stdout, /dev/fd/1, /proc/self/fd/1, ...), or -1.
int named_descriptor(const std::string& target) {
    if (target == "/dev/stdin") return 0;
    if (target == "/dev/stdout") return 1;
    if (target == "/dev/stderr") return 2;
    for (const char* dir : {"/dev/fd/", "/proc/self/fd/"}) {
        const size_t n = std::strlen(dir);
        // At most six digits are taken, so the number cannot overflow an int. For "/dev/fd/12" n
        // is 8, and the digits give 1, then 1 * 10 + 2 = 12.
        if (target.compare(0, n, dir) != 0 || target.size() == n || target.size() > n + 6) continue;
        int fd = 0;
        for (size_t i = n; i < target.size(); ++i) {
            if (target[i] < '0' || target[i] > '9') return -1;
            fd = fd * 10 + (target[i] - '0');
        }
        return fd;
    }
    return -1;
}

// Connects to the stream socket at path; -1 with errno set.
int connect_socket(const std::string& path) {
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    // The name must fit with its terminating zero. A longer one is refused, because a shortened
    // one could name another socket.
    if (path.size() >= sizeof addr.sun_path) {
        errno = ENAMETOOLONG;
        return -1;
    }
    std::memcpy(addr.sun_path, path.c_str(), path.size() + 1);
    int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return -1;
    if (connect(fd, reinterpret_cast<const sockaddr*>(&addr), sizeof addr) != 0) {
        // close() may change errno, and the caller reports the reason of connect().
        const int error = errno;
        close(fd);
        errno = error;
        return -1;
    }
    return fd;
}

std::string reason_of(int error) { return std::strerror(error); }

}  // namespace

// Calls fn up to twice. The first key, with an empty name, is shared by all hard links of an
// existing file; the second also works for a file not yet created, as long as its directory
// exists. output_identity() depends on this order.
void file_keys(const std::string& path, const std::function<void(const FileKey&)>& fn) {
    struct stat st;
    if (stat(path.c_str(), &st) == 0) fn(FileKey{st.st_dev, st.st_ino, std::string()});
    std::string name = fs::path(path).filename().string();
    if (!name.empty() && name != "." && name != ".." && stat(dir_of(path).c_str(), &st) == 0) {
        fn(FileKey{st.st_dev, st.st_ino, name});
    }
}

// A path that is no link is resolved too, to its absolute form, so the result may differ from path
// in spelling only. A path that does not exist gives an empty string.
std::string database_behind(const std::string& path) {
    char* real = realpath(path.c_str(), nullptr);
    if (real == nullptr) return std::string();
    std::string out = real;
    std::free(real);
    return out;
}

const std::string* Inputs::clash(int fd) const {
    struct stat st;
    // A pipe, terminal or socket replaces no file, so only a regular file is looked up. A
    // descriptor carries no name, hence the key with the empty one.
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) return nullptr;
    auto it = places_.find(std::make_tuple(st.st_dev, st.st_ino, std::string()));
    return it != places_.end() ? &it->second : nullptr;
}

OutputFile::~OutputFile() {
    discard();
    // Reached with a descriptor only when the stream was not committed, as commit() resets fd_.
    if (own_fd_ && fd_ >= 0) close(fd_);
}

// An empty temp_ means that nothing is pending. The file is unlinked before it is forgotten, so a
// signal between the two steps still finds it in the slot.
void OutputFile::discard() {
    if (temp_.empty()) return;
    unlink(temp_.c_str());
    forget(temp_);
    temp_.clear();
}

bool OutputFile::open(const std::string& target, std::initializer_list<const Inputs*> inputs, std::string& error,
                      Content content) {
    discard();
    refusal_ = Refusal::none;
    if (is_standard_output(target)) {
        name_ = "standard output";
        return open_stream(STDOUT_FILENO, false, inputs, error);
    }
    name_ = target;
    // Tested before stat(), which would follow the name to whatever the descriptor is redirected
    // to: a regular file there would be replaced by a rename instead of being written through the
    // open descriptor.
    const int inherited = named_descriptor(target);
    if (inherited >= 0) return open_stream(inherited, false, inputs, error);
    struct stat st;
    // stat() follows links, so a link to a device is written as a stream. A name that does not
    // exist passes on to the replacement below.
    if (stat(target.c_str(), &st) == 0 && !S_ISREG(st.st_mode)) {
        if (S_ISDIR(st.st_mode)) return refuse(Refusal::not_writable, error, "a directory, not a file");
        if (S_ISBLK(st.st_mode)) return refuse(Refusal::not_writable, error, "a block device, not a file");
        // A character device, a FIFO (which waits for its reader) or a socket.
        const int fd =
            S_ISSOCK(st.st_mode) ? connect_socket(target) : ::open(target.c_str(), O_WRONLY | O_NOCTTY | O_CLOEXEC);
        if (fd < 0) return refuse(Refusal::cannot_create, error, reason_of(errno));
        return open_stream(fd, true, inputs, error);
    }
    const std::string path = replaced_path(target);
    if (path.empty()) {
        return refuse(Refusal::cannot_create, error, "a symbolic link that leads nowhere (" + reason_of(errno) + ")");
    }
    return open_replacement(path, inputs, error, content);
}

bool OutputFile::open_stream(int fd, bool own, std::initializer_list<const Inputs*> inputs, std::string& error) {
    // Stored before the checks, so that a descriptor opened here is closed by the destructor even
    // when it is refused.
    fd_ = fd;
    own_fd_ = own;
    const int flags = fcntl(fd, F_GETFL);
    if (flags < 0) return refuse(Refusal::cannot_create, error, "no such open file descriptor");
    // The access mode is a field of several bits and not a flag, so it is masked and compared.
    if ((flags & O_ACCMODE) == O_RDONLY) return refuse(Refusal::cannot_create, error, "open for reading only");
    for (const Inputs* set : inputs) {
        const std::string* in = set ? set->clash(fd) : nullptr;
        if (in) return refuse(Refusal::input, error, "is " + *in);
    }
    return true;
}

bool OutputFile::open_replacement(const std::string& path, std::initializer_list<const Inputs*> inputs,
                                  std::string& error, Content content) {
    for (const Inputs* set : inputs) {
        const std::string* in = set ? set->clash(path) : nullptr;
        if (in) return refuse(Refusal::input, error, "is " + *in);
    }
    if (content == Content::database) {
        // A journal is hot only while it holds something.
        for (const char* suffix : {"-wal", "-shm", "-journal"}) {
            struct stat log;
            const std::string name = path + suffix;
            // lstat() also notices a log that is a dangling link. An empty -journal is passed
            // over, while an empty -wal or -shm still refuses the target.
            if (lstat(name.c_str(), &log) != 0 || (std::strcmp(suffix, "-journal") == 0 && log.st_size == 0)) continue;
            return refuse(Refusal::not_writable, error,
                          name +
                              " lies beside it, a log that SQLite would apply to the new database; "
                              "remove it or choose another name");
        }
    }
    struct stat st;
    // An existing target hands its permission bits and owner to the new file at commit. For a new
    // name uid_ keeps its initial -1, which makes commit() skip the chown.
    if (stat(path.c_str(), &st) == 0) {
        mode_ = st.st_mode & 07777;
        uid_ = static_cast<int>(st.st_uid);
        gid_ = static_cast<int>(st.st_gid);
    } else if (errno != ENOENT) {
        return refuse(Refusal::cannot_create, error, reason_of(errno));
    } else {
        // What a plain creation would give: with a umask of 022, 0666 becomes 0644.
        mode_ = 0666 & ~current_umask();
    }
    // Created 0600, the mode given at commit: no one reads it meanwhile.
    std::string temp = dir_of(path) + "/" + temporary_prefix(getpid()) + "XXXXXX";
    // Lives until the function returns, so a signal that arrives after the creation is delivered
    // once remember() has filled the slot.
    SignalsHeld held;
    // Replaces the XXXXXX in temp with a unique ending. The file lies in the target's directory
    // because rename() works only within one file system.
    int fd = mkostemp(temp.data(), O_CLOEXEC);
    if (fd < 0) {
        return refuse(Refusal::cannot_create, error,
                      "cannot create a temporary file beside it in " + dir_of(path) + ": " + reason_of(errno));
    }
    // Only the name is needed from here on; write() opens the file again.
    close(fd);
    remember(temp);
    temp_ = temp;
    target_ = path;
    return true;
}

bool OutputFile::write(const std::string& bytes, std::string& error) {
    if (fd_ >= 0) {
        if (write_fd(fd_, bytes.data(), bytes.size())) return true;
        error = reason_of(errno);
        return false;
    }
    // O_TRUNC makes a second call replace the first one's bytes in a temporary, whereas a stream
    // would receive both.
    int fd = ::open(temp_.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC);
    // The data must reach the disk before commit() renames the file; otherwise a system crash
    // could leave the target's name on incomplete contents.
    bool ok = fd >= 0 && write_fd(fd, bytes.data(), bytes.size()) && fsync(fd) == 0;
    if (!ok) error = reason_of(errno);
    // The descriptor is closed in either case, but a failing close is reported only if nothing
    // failed earlier, so the first reason is kept.
    if (fd >= 0 && close(fd) != 0 && ok) {
        error = reason_of(errno);
        ok = false;
    }
    return ok;
}

bool OutputFile::commit(std::string& error) {
    if (fd_ >= 0) {
        const int fd = fd_;
        // Reset before closing, so the destructor does not close the same number again, even after
        // a failed close. An inherited descriptor is left open.
        fd_ = -1;
        if (!own_fd_ || close(fd) == 0) return true;
        error = reason_of(errno);
        return false;
    }
    // Done before the rename, so the target's name never shows a file with the temporary's 0600
    // mode.
    if (chmod(temp_.c_str(), static_cast<mode_t>(mode_)) != 0) {
        error = reason_of(errno);
        return false;
    }
    // Root replaces another user's file with one of the same owner; anyone
    // else cannot, and keeps the file as their own.
    if (uid_ >= 0 && geteuid() == 0 && chown(temp_.c_str(), static_cast<uid_t>(uid_), static_cast<gid_t>(gid_)) != 0) {
        // The file stays root's; its mode is the target's.
    }
    // Replaces the target in one step: a reader opens either the old file or the complete new one.
    // After a failure temp_ is still set, and the destructor removes the temporary.
    if (std::rename(temp_.c_str(), target_.c_str()) != 0) {
        error = reason_of(errno);
        return false;
    }
    forget(temp_);
    temp_.clear();
    return true;
}

// If 10 bytes are asked for and 4 are taken, the next call starts at data + 4 with 6 left. An
// interrupted call is simply repeated.
bool write_fd(int fd, const char* data, size_t size) {
    size_t done = 0;
    while (done < size) {
        ssize_t n = ::write(fd, data + done, size - done);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return false;
        if (n == 0) {
            // A result of zero sets no errno, so one is supplied for the caller's message; going
            // on could loop forever.
            errno = EIO;
            return false;
        }
        done += static_cast<size_t>(n);
    }
    return true;
}

void install_cleanup_handlers() {
    for (int sig : {SIGINT, SIGTERM, SIGHUP, SIGPIPE}) {
        struct sigaction old {};
        // Leaves alone a signal ignored from the start, as under nohup, where a handler would let
        // it end the process.
        if (sigaction(sig, nullptr, &old) == 0 && old.sa_handler == SIG_IGN) continue;
        struct sigaction sa {};
        sa.sa_handler = remove_temporaries;
        sigemptyset(&sa.sa_mask);
        sigaction(sig, &sa, nullptr);
    }
}

std::string output_identity(const std::string& target) {
    if (is_standard_output(target)) return "fd:1";
    const int fd = named_descriptor(target);
    if (fd >= 0) return "fd:" + std::to_string(fd);
    std::string path = replaced_path(target);
    if (path.empty()) {
        // A link that leads nowhere: the name it holds, in the link's directory.
        std::error_code ec;
        const fs::path to = fs::read_symlink(target, ec);
        // A relative link counts from its own directory: d/l holding "x" stands for d/x.
        path = ec ? target : (to.is_absolute() ? to : fs::path(dir_of(target)) / to).string();
    }
    std::string key;
    file_keys(path, [&](const FileKey& k) {
        // Only the first key is used. An existing file yields a form like "2049:77/", the same for
        // each hard link; a new one yields its directory's numbers and its name, like
        // "2049:12/out.txt".
        if (key.empty()) {
            key = std::to_string(std::get<0>(k)) + ":" + std::to_string(std::get<1>(k)) + "/" + std::get<2>(k);
        }
    });
    // No key means that the directory is missing as well; the absolute path without "." and ".."
    // parts then has to do.
    return key.empty() ? fs::absolute(path).lexically_normal().string() : key;
}

void remove_temporaries_of(pid_t worker, const std::string& target) {
    if (is_standard_output(target) || named_descriptor(target) >= 0) return;
    std::string path = replaced_path(target);
    if (path.empty()) return;
    // The dash that ends the prefix separates process 12 from process 123. The directory is found
    // as in open(), through the link, since the temporary lies beside the file replaced.
    const std::string dir = dir_of(path), prefix = temporary_prefix(worker);
    DIR* d = opendir(dir.c_str());
    if (d == nullptr) return;
    while (const dirent* e = readdir(d)) {
        if (std::strncmp(e->d_name, prefix.c_str(), prefix.size()) == 0) unlink((dir + "/" + e->d_name).c_str());
    }
    closedir(d);
}

}  // namespace cli
