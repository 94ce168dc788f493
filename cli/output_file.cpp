// Temporary files beside their targets, memory files, and their removal when
// a signal ends the process.
#include "cli/output_file.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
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

// The temporary files of this process that a signal handler must remove:
// at most an output's temporary and a memory file's fallback at a time.
constexpr size_t kSlotSize = 4352;
struct Slot {
    char path[kSlotSize];
    volatile sig_atomic_t used;
};
Slot g_slots[2];

int remember(const std::string& path) {
    if (path.size() >= kSlotSize) return -1;
    for (int i = 0; i < 2; ++i) {
        if (g_slots[i].used) continue;
        std::memcpy(g_slots[i].path, path.c_str(), path.size() + 1);
        g_slots[i].used = 1;
        return i;
    }
    return -1;
}

void forget(const std::string& path) {
    for (Slot& s : g_slots) {
        if (s.used && path == s.path) s.used = 0;
    }
}

extern "C" void remove_temporaries(int sig) {
    for (Slot& s : g_slots) {
        if (s.used) unlink(s.path);
    }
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

const char* kind_of(mode_t mode) {
    if (S_ISDIR(mode)) return "a directory";
    if (S_ISFIFO(mode)) return "a FIFO";
    if (S_ISCHR(mode) || S_ISBLK(mode)) return "a device";
    if (S_ISSOCK(mode)) return "a socket";
    return "not a plain file";
}

mode_t current_umask() {
    mode_t m = umask(0);
    umask(m);
    return m;
}

}  // namespace

namespace {

// The keys a path is known by: its file's device and inode if it exists,
// and its directory's with its name.
template <class Fn>
void keys_of(const std::string& path, Fn fn) {
    struct stat st;
    if (stat(path.c_str(), &st) == 0) fn(std::make_tuple(st.st_dev, st.st_ino, std::string()));
    std::string name = fs::path(path).filename().string();
    if (!name.empty() && name != "." && name != ".." && stat(dir_of(path).c_str(), &st) == 0) {
        fn(std::make_tuple(st.st_dev, st.st_ino, name));
    }
}

}  // namespace

void Inputs::add_file(const std::string& path) { add(path, "the input " + path); }

void Inputs::add(const std::string& path, const std::string& description) {
    keys_of(path, [&](const Key& k) { places_.emplace(k, description); });
}

void Inputs::add_database(const std::string& path) {
    std::vector<std::string> names{path};
    // SQLite keeps its files beside the database a symbolic link leads to.
    if (char* real = realpath(path.c_str(), nullptr)) {
        names.emplace_back(real);
        std::free(real);
    }
    for (const std::string& name : names) {
        add(name, "the database " + path);
        for (const char* suffix : {"-wal", "-journal", "-shm"}) {
            add(name + suffix, std::string("the ") + suffix + " file of the database " + path);
        }
    }
}

const std::string* Inputs::clash(const std::string& out) const {
    const std::string* found = nullptr;
    keys_of(out, [&](const Key& k) {
        auto it = places_.find(k);
        if (it != places_.end() && !found) found = &it->second;
    });
    return found;
}

OutputFile::~OutputFile() { discard(); }

void OutputFile::discard() {
    if (temp_.empty()) return;
    unlink(temp_.c_str());
    forget(temp_);
    temp_.clear();
}

bool OutputFile::open(const std::string& target, std::initializer_list<const Inputs*> inputs, std::string& error) {
    discard();
    std::string path = target;
    struct stat st;
    // A symbolic link is followed: the file it names is replaced, the link stays.
    if (lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode)) {
        char* real = realpath(path.c_str(), nullptr);
        if (real == nullptr) {
            refusal_ = Refusal::cannot_create;
            error = std::string("a symbolic link that leads nowhere (") + std::strerror(errno) + ")";
            return false;
        }
        path = real;
        std::free(real);
    }
    for (const Inputs* set : inputs) {
        const std::string* in = set ? set->clash(path) : nullptr;
        if (in) {
            refusal_ = Refusal::input;
            error = "is " + *in;
            return false;
        }
    }
    if (stat(path.c_str(), &st) == 0) {
        if (!S_ISREG(st.st_mode)) {
            refusal_ = Refusal::not_regular;
            error = std::string(kind_of(st.st_mode)) + ", not a regular file";
            return false;
        }
        mode_ = st.st_mode & 07777;
        uid_ = static_cast<int>(st.st_uid);
        gid_ = static_cast<int>(st.st_gid);
    } else if (errno != ENOENT) {
        refusal_ = Refusal::cannot_create;
        error = std::strerror(errno);
        return false;
    } else {
        mode_ = 0666 & ~current_umask();
    }
    std::string temp = dir_of(path) + "/.dbprint-XXXXXX";
    SignalsHeld held;
    int fd = mkostemp(temp.data(), O_CLOEXEC);
    if (fd < 0) {
        refusal_ = Refusal::cannot_create;
        error = std::strerror(errno);
        return false;
    }
    close(fd);
    remember(temp);
    temp_ = temp;
    target_ = path;
    refusal_ = Refusal::none;
    return true;
}

bool OutputFile::write(const std::string& bytes, std::string& error) {
    int fd = ::open(temp_.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC);
    bool ok = fd >= 0 && write_fd(fd, bytes.data(), bytes.size()) && fsync(fd) == 0;
    if (!ok) error = std::strerror(errno);
    if (fd >= 0 && close(fd) != 0 && ok) {
        error = std::strerror(errno);
        ok = false;
    }
    return ok;
}

bool OutputFile::commit(std::string& error) {
    if (chmod(temp_.c_str(), static_cast<mode_t>(mode_)) != 0) {
        error = std::strerror(errno);
        return false;
    }
    // Root replaces another user's file with one of the same owner; anyone
    // else cannot, and keeps the file as their own.
    if (uid_ >= 0 && geteuid() == 0) chown(temp_.c_str(), static_cast<uid_t>(uid_), static_cast<gid_t>(gid_));
    if (std::rename(temp_.c_str(), target_.c_str()) != 0) {
        error = std::strerror(errno);
        return false;
    }
    forget(temp_);
    temp_.clear();
    return true;
}

MemoryFile::~MemoryFile() {
    if (fd_ >= 0) close(fd_);
    if (!named_.empty()) {
        unlink(named_.c_str());
        forget(named_);
    }
}

bool MemoryFile::create(std::string& error) {
    fd_ = memfd_create("dbprint-report", MFD_CLOEXEC);
    if (fd_ >= 0) {
        path_ = "/proc/self/fd/" + std::to_string(fd_);
        if (access(path_.c_str(), W_OK) == 0) return true;
        close(fd_);
    }
    // No memory files, or no /proc to open them by: a named temporary,
    // removed after the print and by the signal handlers.
    const char* dir = std::getenv("TMPDIR");
    named_ = std::string(dir && *dir ? dir : "/tmp") + "/dbprint-XXXXXX";
    SignalsHeld held;
    fd_ = mkostemp(named_.data(), O_CLOEXEC);
    if (fd_ < 0) {
        error = "cannot create a temporary file in " + dir_of(named_) + " (" + std::strerror(errno) + ")";
        named_.clear();
        return false;
    }
    remember(named_);
    path_ = named_;
    return true;
}

bool MemoryFile::read(std::string& bytes) {
    if (!named_.empty()) {
        unlink(named_.c_str());
        forget(named_);
        named_.clear();
    }
    struct stat st;
    if (fstat(fd_, &st) != 0) return false;
    bytes.resize(static_cast<size_t>(st.st_size));
    size_t done = 0;
    while (done < bytes.size()) {
        ssize_t n = pread(fd_, bytes.data() + done, bytes.size() - done, static_cast<off_t>(done));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        done += static_cast<size_t>(n);
    }
    return true;
}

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
    for (int sig : {SIGINT, SIGTERM, SIGHUP, SIGPIPE}) {
        struct sigaction old {};
        if (sigaction(sig, nullptr, &old) == 0 && old.sa_handler == SIG_IGN) continue;
        struct sigaction sa {};
        sa.sa_handler = remove_temporaries;
        sigemptyset(&sa.sa_mask);
        sigaction(sig, &sa, nullptr);
    }
}

}  // namespace cli
