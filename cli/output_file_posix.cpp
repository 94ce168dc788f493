// The outputs' calls on a POSIX system (output_primitives.h): files known by
// device and inode, a temporary created in its folder opened once and
// written through its own descriptor, and its removal when a signal ends
// the process.
#include <dirent.h>
#include <fcntl.h>
#include <sys/random.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <filesystem>

#include "cli/output_file.h"
#include "cli/output_primitives.h"

namespace cli {

namespace {

namespace fs = std::filesystem;

// The signals that end a run and remove its temporary first.
constexpr int kCleanupSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGPIPE};

// The temporary file of this process that a signal handler must remove (a
// process writes one output at a time): its folder's descriptor and name.
constexpr size_t kNameSize = 256;
struct Slot {
    int dir;
    char name[kNameSize];
    volatile sig_atomic_t used;
};
Slot g_slot;

void remember(int dir, const std::string& name) {
    if (name.size() >= kNameSize || g_slot.used) return;
    g_slot.dir = dir;
    std::memcpy(g_slot.name, name.c_str(), name.size() + 1);
    g_slot.used = 1;
}

void forget(int dir, const std::string& name) {
    if (g_slot.used && g_slot.dir == dir && name == g_slot.name) g_slot.used = 0;
}

extern "C" void remove_temporaries(int sig) {
    if (g_slot.used) unlinkat(g_slot.dir, g_slot.name, 0);
    signal(sig, SIG_DFL);
    raise(sig);
}

sigset_t cleanup_set() {
    sigset_t set;
    sigemptyset(&set);
    for (int sig : kCleanupSignals) sigaddset(&set, sig);
    return set;
}

// Holds off the signals that remove temporaries while one is created and
// not yet remembered.
class SignalsHeld {
public:
    SignalsHeld() {
        const sigset_t set = cleanup_set();
        sigprocmask(SIG_BLOCK, &set, &old_);
    }
    ~SignalsHeld() { sigprocmask(SIG_SETMASK, &old_, nullptr); }

private:
    sigset_t old_;
};

std::string dir_of(const std::string& path) {
    fs::path parent = fs::path(path).parent_path();
    return parent.empty() ? std::string(".") : parent.string();
}

mode_t current_umask() {
    mode_t m = umask(0);
    umask(m);
    return m;
}

// The name of a temporary of process pid begins with this; the batch
// finds what a dead worker left by it.
std::string temporary_prefix(long pid) { return ".dbprint-" + std::to_string(pid) + "-"; }

// Six letters or digits that no one guesses.
std::string random_suffix() {
    static constexpr char kLetters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    static unsigned counter = 0;
    unsigned char bytes[6] = {};
    if (getrandom(bytes, sizeof bytes, GRND_NONBLOCK) != static_cast<ssize_t>(sizeof bytes)) {
        for (size_t i = 0; i < sizeof bytes; ++i) bytes[i] = static_cast<unsigned char>(++counter * 131 + i * 17);
    }
    std::string s;
    for (unsigned char b : bytes) s += kLetters[b % (sizeof kLetters - 1)];
    return s;
}

// The descriptor that a name of an inherited descriptor stands for
// (/dev/stdin, /dev/fd/N, /proc/self/fd/N), or -1. Standard output and
// error are also found by their file (descriptor_of).
int named_descriptor(const std::string& target) {
    if (target == "/dev/stdin") return 0;
    if (target == "/dev/stdout") return 1;
    if (target == "/dev/stderr") return 2;
    for (const char* dir : {"/dev/fd/", "/proc/self/fd/"}) {
        const size_t n = std::strlen(dir);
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
    if (path.size() >= sizeof addr.sun_path) {
        errno = ENAMETOOLONG;
        return -1;
    }
    std::memcpy(addr.sun_path, path.c_str(), path.size() + 1);
    int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return -1;
    if (connect(fd, reinterpret_cast<const sockaddr*>(&addr), sizeof addr) != 0) {
        const int error = errno;
        close(fd);
        errno = error;
        return -1;
    }
    return fd;
}

std::string reason_of(int error) { return std::strerror(error); }

bool g_hold_stops = false;
bool g_stops_held = false;

}  // namespace

namespace sys {

void (*after_create)(const std::string& path) = nullptr;

void file_keys(const std::string& path, const std::function<void(const FileKey&)>& fn) {
    struct stat st;
    if (stat(path.c_str(), &st) == 0) fn(FileKey{st.st_dev, st.st_ino, std::string()});
    std::string name = fs::path(path).filename().string();
    if (!name.empty() && name != "." && name != ".." && stat(dir_of(path).c_str(), &st) == 0) {
        fn(FileKey{st.st_dev, st.st_ino, name});
    }
}

std::string database_behind(const std::string& path) {
    char* real = realpath(path.c_str(), nullptr);
    if (real == nullptr) return std::string();
    std::string out = real;
    std::free(real);
    return out;
}

Kind kind_of(const std::string& target) {
    struct stat st;
    if (stat(target.c_str(), &st) != 0) return Kind::missing;
    if (S_ISREG(st.st_mode)) return Kind::regular;
    if (S_ISDIR(st.st_mode)) return Kind::directory;
    if (S_ISBLK(st.st_mode)) return Kind::block_device;
    return Kind::stream;
}

int descriptor_of(const std::string& target) {
    struct stat st;
    if (stat(target.c_str(), &st) == 0) {
        for (int fd : {1, 2}) {
            struct stat open_file;
            if (fstat(fd, &open_file) == 0 && open_file.st_dev == st.st_dev && open_file.st_ino == st.st_ino) return fd;
        }
    }
    return named_descriptor(target);
}

int open_stream(const std::string& target, std::string& reason) {
    struct stat st;
    const bool socket = stat(target.c_str(), &st) == 0 && S_ISSOCK(st.st_mode);
    const int fd = socket ? connect_socket(target) : ::open(target.c_str(), O_WRONLY | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) reason = reason_of(errno);
    return fd;
}

bool writable(int fd, std::string& reason) {
    const int flags = fcntl(fd, F_GETFL);
    if (flags < 0) {
        reason = "no such open file descriptor";
        return false;
    }
    if ((flags & O_ACCMODE) == O_RDONLY) {
        reason = "open for reading only";
        return false;
    }
    return true;
}

bool identity_of(int fd, FileKey& key) {
    struct stat st;
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) return false;
    key = FileKey{st.st_dev, st.st_ino, std::string()};
    return true;
}

bool close_descriptor(int fd, std::string& reason) {
    if (close(fd) == 0) return true;
    reason = reason_of(errno);
    return false;
}

std::string replaced_path(const std::string& target, std::string& reason) {
    struct stat st;
    if (lstat(target.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return target;
    char* real = realpath(target.c_str(), nullptr);
    if (real == nullptr) {
        reason = reason_of(errno);
        return std::string();
    }
    std::string path = real;
    std::free(real);
    return path;
}

std::string dangling_path(const std::string& target) {
    std::error_code ec;
    const fs::path to = fs::read_symlink(target, ec);
    return ec ? target : (to.is_absolute() ? to : fs::path(dir_of(target)) / to).string();
}

bool size_of(const std::string& path, uint64_t& size) {
    struct stat st;
    if (lstat(path.c_str(), &st) != 0) return false;
    size = static_cast<uint64_t>(st.st_size);
    return true;
}

std::string plain_name(const std::string& path) { return fs::absolute(path).lexically_normal().string(); }

bool Temporary::create(const std::string& path, std::string& reason) {
    discard();
    const std::string dir = dir_of(path);
    const auto cannot = [&](int error) {
        reason = "cannot create a temporary file beside it in " + dir + ": " + reason_of(error);
        discard();
        return false;
    };
#ifdef O_PATH
    dir_ = ::open(dir.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
#else
    dir_ = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
#endif
    if (dir_ < 0) return cannot(errno);
    target_ = fs::path(path).filename().string();
    // The target's mode and owner pass to the new file; a link put in its
    // place since passes nothing on.
    struct stat st;
    const bool found = fstatat(dir_, target_.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0;
    if (!found && errno != ENOENT) {
        reason = reason_of(errno);
        discard();
        return false;
    }
    if (found && !S_ISLNK(st.st_mode)) {
        mode_ = st.st_mode & 07777;
        uid_ = static_cast<int>(st.st_uid);
        gid_ = static_cast<int>(st.st_gid);
    } else {
        mode_ = 0666 & ~current_umask();
    }
    // Created 0600, the mode given at commit: no one reads it meanwhile. A
    // name that is taken (by a file or a link) is passed over.
    SignalsHeld held;
    for (int attempt = 0; attempt < 100; ++attempt) {
        const std::string name = temporary_prefix(getpid()) + random_suffix();
        fd_ = openat(dir_, name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (fd_ < 0 && errno == EEXIST) continue;
        if (fd_ < 0) return cannot(errno);
        name_ = name;
        remember(dir_, name_);
        if (after_create) after_create(dir + "/" + name_);
        return true;
    }
    return cannot(EEXIST);
}

bool Temporary::write(const std::string& bytes, std::string& reason) {
    if (fd_ >= 0 && write_fd(fd_, bytes.data(), bytes.size())) return true;
    reason = fd_ >= 0 ? reason_of(errno) : "not open";
    return false;
}

bool Temporary::commit(std::string& reason) {
    if (fd_ < 0) return false;
    const auto failed = [&](int error) {
        reason = reason_of(error);
        return false;
    };
    if (fchmod(fd_, static_cast<mode_t>(mode_)) != 0) return failed(errno);
    // Root replaces another user's file with one of the same owner; anyone
    // else cannot, and keeps the file as their own.
    if (uid_ >= 0 && geteuid() == 0 && fchown(fd_, static_cast<uid_t>(uid_), static_cast<gid_t>(gid_)) != 0) {
        // The file stays root's; its mode is the target's.
    }
    if (fsync(fd_) != 0) return failed(errno);
    // The name is renamed, not the descriptor: it must still be this file.
    struct stat mine, named;
    if (fstat(fd_, &mine) != 0) return failed(errno);
    if (fstatat(dir_, name_.c_str(), &named, AT_SYMLINK_NOFOLLOW) != 0 || named.st_dev != mine.st_dev ||
        named.st_ino != mine.st_ino) {
        reason = "its temporary file was replaced by another while it was written";
        return false;
    }
    const int fd = fd_;
    fd_ = -1;
    if (close(fd) != 0) return failed(errno);
    if (renameat(dir_, name_.c_str(), dir_, target_.c_str()) != 0) return failed(errno);
    forget(dir_, name_);
    name_.clear();
    close(dir_);
    dir_ = -1;
    return true;
}

void Temporary::discard() {
    if (fd_ >= 0) close(fd_);
    fd_ = -1;
    if (!name_.empty()) {
        unlinkat(dir_, name_.c_str(), 0);
        forget(dir_, name_);
        name_.clear();
    }
    if (dir_ >= 0) close(dir_);
    dir_ = -1;
}

void remove_temporaries_in(const std::string& path, long pid) {
    const std::string dir = dir_of(path), prefix = temporary_prefix(pid);
    DIR* d = opendir(dir.c_str());
    if (d == nullptr) return;
    while (const dirent* e = readdir(d)) {
        if (std::strncmp(e->d_name, prefix.c_str(), prefix.size()) == 0) unlinkat(dirfd(d), e->d_name, 0);
    }
    closedir(d);
}

}  // namespace sys

bool write_fd(int fd, const char* data, size_t size) {
    size_t done = 0;
    while (done < size) {
        ssize_t n = ::write(fd, data + done, size - done);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return false;
        if (n == 0) {
            errno = EIO;
            return false;
        }
        done += static_cast<size_t>(n);
    }
    return true;
}

void install_cleanup_handlers() {
    // Past a file-size limit a write fails with EFBIG, told like any other.
    signal(SIGXFSZ, SIG_IGN);
    for (int sig : kCleanupSignals) {
        struct sigaction old {};
        if (sigaction(sig, nullptr, &old) == 0 && old.sa_handler == SIG_IGN) continue;
        struct sigaction sa {};
        sa.sa_handler = remove_temporaries;
        sigemptyset(&sa.sa_mask);
        sigaction(sig, &sa, nullptr);
    }
}

void hold_stops_at_commit() { g_hold_stops = true; }

void enter_commit() {
    if (!g_hold_stops || g_stops_held) return;
    const sigset_t set = cleanup_set();
    sigprocmask(SIG_BLOCK, &set, nullptr);
    g_stops_held = true;
}

void leave_commit() {
    if (!g_stops_held) return;
    const sigset_t set = cleanup_set();
    sigprocmask(SIG_UNBLOCK, &set, nullptr);
    g_stops_held = false;
}

}  // namespace cli
