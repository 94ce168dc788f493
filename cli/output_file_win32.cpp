// The outputs' calls on Windows (output_primitives.h): a file is known by
// its volume's serial number and its file index; a temporary is written
// through the handle that created it; Ctrl-C removes it. Names are UTF-8
// inside the tool and wide at the system's calls.
#include <windows.h>
#include <fcntl.h>
#include <io.h>
#include <process.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <vector>

#include "cli/output_file.h"
#include "cli/output_primitives.h"
#include "cli/platform.h"
#include "cli/win32_text.h"
#include "langstr/utf8.h"

namespace cli {

namespace {

namespace fs = std::filesystem;

using win32::narrow;
using win32::wide;

std::string reason_of(DWORD error) { return win32::error_text(error); }

// The temporary file of this process that Ctrl-C must remove (a process
// writes one output at a time).
constexpr size_t kSlotSize = 32768;
// Fixed storage, so the handler's thread reads no string that the main thread may be changing or
// freeing. path counts only while used is nonzero.
struct Slot {
    wchar_t path[kSlotSize];
    volatile LONG used;
};
Slot g_slot;

// The path is copied before used is set, so the handler never sees the flag with a half-written
// name. A path of 32768 characters or more, or a slot already taken, is passed over silently; such
// a temporary is then removed by discard alone.
void remember(const std::wstring& path) {
    if (path.size() >= kSlotSize || g_slot.used) return;
    std::memcpy(g_slot.path, path.c_str(), (path.size() + 1) * sizeof(wchar_t));
    InterlockedExchange(&g_slot.used, 1);
}

void forget(const std::wstring& path) {
    // The paths are compared because a temporary that found the slot taken was never remembered,
    // and must not clear another's entry.
    if (g_slot.used && path == g_slot.path) InterlockedExchange(&g_slot.used, 0);
}

// Runs on a thread of its own; the process then ends as it would without it.
BOOL WINAPI remove_temporaries(DWORD) {
    if (g_slot.used) DeleteFileW(g_slot.path);
    return FALSE;
}

std::string dir_of(const std::string& path) {
    fs::path parent = path_of(path).parent_path();
    return parent.empty() ? std::string(".") : utf8_of(parent);
}

std::string temporary_prefix(long pid) { return ".dbprint-" + std::to_string(pid) + "-"; }

// A handle that only asks about the file (directories too); closed at scope exit.
class Query {
public:
    // Access 0 asks for no right to read or write the contents. FILE_FLAG_BACKUP_SEMANTICS is what
    // lets CreateFileW open a directory, which file_keys needs for the folder's identity.
    explicit Query(const std::string& path)
        : h_(CreateFileW(wide(path).c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                         OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr)) {}
    ~Query() {
        if (h_ != INVALID_HANDLE_VALUE) CloseHandle(h_);
    }
    Query(const Query&) = delete;
    Query& operator=(const Query&) = delete;
    HANDLE get() const { return h_; }
    bool ok() const { return h_ != INVALID_HANDLE_VALUE; }

private:
    HANDLE h_;
};

// Volume and index are set only when this returns true. Consoles, pipes and devices are turned
// down by the FILE_TYPE_DISK test.
bool identity(HANDLE h, uint64_t& volume, uint64_t& index) {
    BY_HANDLE_FILE_INFORMATION info;
    if (h == INVALID_HANDLE_VALUE || GetFileType(h) != FILE_TYPE_DISK || !GetFileInformationByHandle(h, &info)) {
        return false;
    }
    volume = info.dwVolumeSerialNumber;
    index = (uint64_t{info.nFileIndexHigh} << 32) | info.nFileIndexLow;
    return true;
}

// Names differ in case only when they name the same file.
std::string folded(const std::string& name) {
    std::wstring w = wide(name);
    // Upper-cased in place, so "Out.txt" and "OUT.TXT" give the same key.
    if (!w.empty()) CharUpperBuffW(w.data(), static_cast<DWORD>(w.size()));
    return narrow(w);
}

// The file a target replaces: a symbolic link is followed (the file it
// names is replaced, the link stays). Empty for a link that leads nowhere.
std::string final_path(const std::string& target) {
    const DWORD attributes = GetFileAttributesW(wide(target).c_str());
    // A name that does not exist comes back unchanged, as does an ordinary file; so an empty
    // result means a link that could not be resolved.
    if (attributes == INVALID_FILE_ATTRIBUTES || !(attributes & FILE_ATTRIBUTE_REPARSE_POINT)) return target;
    Query q(target);
    if (!q.ok()) return std::string();
    std::wstring buf(32768, L'\0');
    const DWORD n = GetFinalPathNameByHandleW(q.get(), buf.data(), static_cast<DWORD>(buf.size()), 0);
    // On success n leaves out the terminator and is below the buffer's size; when the buffer is
    // too small, n is the size needed. Both that case and 0 are failures.
    if (n == 0 || n >= buf.size()) return std::string();
    buf.resize(n);
    return narrow(buf);
}

bool exists(const std::string& path, WIN32_FILE_ATTRIBUTE_DATA* data = nullptr) {
    WIN32_FILE_ATTRIBUTE_DATA d;
    if (!GetFileAttributesExW(wide(path).c_str(), GetFileExInfoStandard, &d)) return false;
    if (data) *data = d;
    return true;
}

}  // namespace

namespace sys {

void (*after_create)(const std::string& path) = nullptr;

// Calls fn up to two times. The first key is the file itself, with no name, so another spelling or
// a hard link still matches. The second is the folder with the folded name, which also covers a
// file that does not exist yet. When neither can be identified, fn is not called.
void file_keys(const std::string& path, const std::function<void(const FileKey&)>& fn) {
    uint64_t volume = 0, index = 0;
    {
        Query q(path);
        if (identity(q.get(), volume, index)) fn(FileKey{volume, index, std::string()});
    }
    const std::string name = utf8_of(path_of(path).filename());
    if (name.empty() || name == "." || name == "..") return;
    Query dir(dir_of(path));
    if (identity(dir.get(), volume, index)) fn(FileKey{volume, index, folded(name)});
}

std::string database_behind(const std::string& path) { return final_path(path); }

Kind kind_of(const std::string& target) {
    WIN32_FILE_ATTRIBUTE_DATA data;
    const bool found = exists(target, &data);
    if (found && (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) return Kind::directory;
    // A device (NUL, CON) or a pipe is written in place.
    Query q(target);
    if (q.ok() && GetFileType(q.get()) != FILE_TYPE_DISK) return Kind::stream;
    // A file whose attributes can be read but which cannot be opened still counts as regular, not
    // as missing.
    return found || q.ok() ? Kind::regular : Kind::missing;
}

// With standard output redirected to out.txt, the target out.txt gives 1, however it is spelled. A
// console or a pipe has no identity here and gives -1.
int descriptor_of(const std::string& target) {
    uint64_t volume = 0, index = 0;
    Query q(target);
    if (!identity(q.get(), volume, index)) return -1;
    for (int fd : {1, 2}) {
        uint64_t v = 0, i = 0;
        if (identity(reinterpret_cast<HANDLE>(_get_osfhandle(fd)), v, i) && v == volume && i == index) return fd;
    }
    return -1;
}

int open_stream(const std::string& target, std::string& reason) {
    // Binary mode keeps the runtime from turning each LF into CR LF. Without _O_CREAT, a name that
    // leads nowhere fails instead of making a file.
    const int fd = _wopen(wide(target).c_str(), _O_WRONLY | _O_BINARY | _O_NOINHERIT);
    if (fd < 0) reason = std::strerror(errno);
    return fd;
}

bool writable(int fd, std::string& reason) {
    if (_get_osfhandle(fd) != -1) return true;
    reason = "no such open file descriptor";
    return false;
}

bool identity_of(int fd, FileKey& key) {
    uint64_t volume = 0, index = 0;
    if (!identity(reinterpret_cast<HANDLE>(_get_osfhandle(fd)), volume, index)) return false;
    key = FileKey{volume, index, std::string()};
    return true;
}

bool close_descriptor(int fd, std::string& reason) {
    if (_close(fd) == 0) return true;
    reason = std::strerror(errno);
    return false;
}

std::string replaced_path(const std::string& target, std::string& reason) {
    const std::string path = final_path(target);
    if (path.empty()) reason = reason_of(GetLastError());
    return path;
}

std::string dangling_path(const std::string& target) { return target; }

bool size_of(const std::string& path, uint64_t& size) {
    WIN32_FILE_ATTRIBUTE_DATA data;
    if (!exists(path, &data)) return false;
    size = (uint64_t{data.nFileSizeHigh} << 32) | data.nFileSizeLow;
    return true;
}

std::string plain_name(const std::string& path) {
    std::error_code ec;
    // From the folder C:\w, "a/../B.txt" becomes "C:\W\B.TXT", so different spellings of one path
    // compare equal.
    return folded(utf8_of(fs::absolute(path_of(path), ec).lexically_normal()));
}

bool Temporary::create(const std::string& path, std::string& reason) {
    // Drops what an earlier create left, so one object can be used again.
    discard();
    // A name no other process of this one's takes: the process id and a counter.
    static unsigned counter = 0;
    const std::string dir = dir_of(path);
    for (int attempt = 0; attempt < 100; ++attempt) {
        // Process 412 at tick 90000 with the counter at 1 gives ".dbprint-412-90000-1". The start
        // must stay temporary_prefix, since remove_temporaries_in searches by it.
        const std::string temp =
            utf8_of(path_of(dir) / path_of(temporary_prefix(_getpid()) + std::to_string(GetTickCount()) + "-" +
                                           std::to_string(++counter)));
        const std::wstring w = wide(temp);
        // Remembered first: Ctrl-C during the creation removes it as well.
        remember(w);
        // CREATE_NEW fails on a taken name instead of opening that file. FILE_SHARE_DELETE lets
        // the Ctrl-C handler delete the file while this handle is open; leaving out
        // FILE_SHARE_WRITE keeps others from opening it to write.
        const HANDLE h = CreateFileW(w.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_DELETE, nullptr, CREATE_NEW,
                                     FILE_ATTRIBUTE_NORMAL, nullptr);
        if (h == INVALID_HANDLE_VALUE) {
            const DWORD e = GetLastError();
            // Forgotten at once, or Ctrl-C would delete a file of that name which this process did
            // not create. The error was saved first, since later calls may overwrite it.
            forget(w);
            if (e == ERROR_FILE_EXISTS || e == ERROR_ALREADY_EXISTS) continue;
            reason = "cannot create a temporary file beside it in " + dir + ": " + reason_of(e);
            return false;
        }
        handle_ = h;
        path_ = w;
        target_ = wide(path);
        if (after_create) after_create(temp);
        return true;
    }
    reason = "cannot create a temporary file beside it in " + dir;
    return false;
}

bool Temporary::write(const std::string& bytes, std::string& reason) {
    const HANDLE h = static_cast<HANDLE>(handle_);
    bool ok = h != nullptr;
    for (size_t done = 0; ok && done < bytes.size();) {
        DWORD n = 0;
        // WriteFile takes a 32-bit count, so the bytes go in pieces of up to 16 MiB: 40 MiB is
        // written as 16, 16 and 8. A write of 0 bytes counts as failure, or the loop would never
        // end.
        const DWORD chunk = static_cast<DWORD>(std::min<size_t>(bytes.size() - done, size_t{1} << 24));
        ok = WriteFile(h, bytes.data() + done, chunk, &n, nullptr) && n > 0;
        done += n;
    }
    if (!ok) reason = reason_of(GetLastError());
    return ok;
}

bool Temporary::commit(std::string& reason) {
    const HANDLE h = static_cast<HANDLE>(handle_);
    if (h == nullptr) return false;
    const bool flushed = FlushFileBuffers(h);
    // Read before CloseHandle, which could replace the error of a failed flush.
    const DWORD error = GetLastError();
    CloseHandle(h);
    handle_ = nullptr;
    if (!flushed) {
        reason = reason_of(error);
        return false;
    }
    // On failure path_ is kept, so discard still deletes the temporary. It stays remembered until
    // the move is done, which leaves no gap for Ctrl-C.
    if (!MoveFileExW(path_.c_str(), target_.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
        reason = reason_of(GetLastError());
        return false;
    }
    forget(path_);
    path_.clear();
    return true;
}

// May be called repeatedly: each member is reset once dealt with, and after a successful commit
// nothing is left to delete. After a failed commit the handle is already closed but the file is
// still removed.
void Temporary::discard() {
    if (handle_ != nullptr) CloseHandle(static_cast<HANDLE>(handle_));
    handle_ = nullptr;
    if (path_.empty()) return;
    DeleteFileW(path_.c_str());
    forget(path_);
    path_.clear();
}

void remove_temporaries_in(const std::string& path, long pid) {
    const std::string dir = dir_of(path), prefix = temporary_prefix(pid);
    WIN32_FIND_DATAW found;
    // The dash that ends the prefix keeps process 41 from matching the files of process 412. The
    // temporary of a running process matches too, so pid should be one that has ended.
    const HANDLE h = FindFirstFileW(wide(utf8_of(path_of(dir) / path_of(prefix + "*"))).c_str(), &found);
    if (h == INVALID_HANDLE_VALUE) return;
    do {
        // cFileName holds no folder, so the folder is joined on again.
        DeleteFileW(wide(utf8_of(path_of(dir) / fs::path(found.cFileName))).c_str());
    } while (FindNextFileW(h, &found));
    FindClose(h);
}

}  // namespace sys

namespace {
HANDLE g_commit_lock = nullptr;
bool g_commit_held = false;
}  // namespace

// Without this call the lock stays null and enter_commit and leave_commit do nothing. The handle
// is borrowed: it is not closed here.
void set_commit_lock(void* mutex) { g_commit_lock = static_cast<HANDLE>(mutex); }

void enter_commit() {
    if (!g_commit_lock || g_commit_held) return;
    // An owner that died abandons it: it is ours then all the same.
    const DWORD r = WaitForSingleObject(g_commit_lock, INFINITE);
    // Any other result leaves the flag false, so leave_commit does not release a mutex it does not
    // own. Windows ties a mutex to its thread, so both calls must come from the same one.
    g_commit_held = r == WAIT_OBJECT_0 || r == WAIT_ABANDONED;
}

void leave_commit() {
    if (g_commit_held) ReleaseMutex(g_commit_lock);
    g_commit_held = false;
}

bool write_fd(int fd, const char* data, size_t size) {
    // A console shows UTF-8 text as its characters; other bytes go as they are.
    const HANDLE h = reinterpret_cast<HANDLE>(_get_osfhandle(fd));
    DWORD mode = 0;
    // GetConsoleMode succeeds only on a console, so files and pipes take the byte path below.
    // Validity is judged for each call: a character split between two calls makes its piece
    // invalid, and that piece goes out as bytes.
    if (size > 0 && GetConsoleMode(h, &mode) && langstr::valid_utf8(std::string_view(data, size))) {
        const std::wstring text = wide(std::string(data, size));
        for (size_t done = 0; done < text.size();) {
            DWORD n = 0;
            // Counted in wide characters, not bytes: 20000 of them go as 8192, 8192 and 3616.
            const DWORD chunk = static_cast<DWORD>(std::min<size_t>(text.size() - done, 8192));
            if (!WriteConsoleW(h, text.data() + done, chunk, &n, nullptr) || n == 0) {
                errno = EIO;
                return false;
            }
            done += n;
        }
        return true;
    }
    size_t done = 0;
    while (done < size) {
        const unsigned chunk = static_cast<unsigned>(std::min<size_t>(size - done, size_t{1} << 24));
        const int n = _write(fd, data + done, chunk);
        if (n < 0) return false;
        if (n == 0) {
            // _write sets no error when it writes nothing, so one is given here for the caller to
            // report.
            errno = EIO;
            return false;
        }
        done += static_cast<size_t>(n);
    }
    return true;
}

// The handler ignores which event it is given, so Ctrl-Break and closing the console remove the
// temporary as well.
void install_cleanup_handlers() { SetConsoleCtrlHandler(remove_temporaries, TRUE); }

}  // namespace cli
