// The tool's dealings with Windows (cli/platform.h): UTF-8 arguments from
// the wide command line, binary standard streams, the console.
#include <windows.h>
#include <fcntl.h>
#include <io.h>
#include <shellapi.h>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <cwchar>

#include "cli/output_file.h"
#include "cli/platform.h"
#include "cli/win32_text.h"

#ifndef ENABLE_VIRTUAL_TERMINAL_PROCESSING
// Supplies the console mode bit where the SDK headers do not define it, so that takes_escapes
// compiles with them too.
#define ENABLE_VIRTUAL_TERMINAL_PROCESSING 0x0004
#endif

namespace cli {

namespace {

// wcslen leaves the terminating NUL out of the length, so none ends up inside the resulting
// string.
std::string utf8_of_wide(const wchar_t* text) { return win32::narrow(text, std::wcslen(text)); }

// Turns a C runtime descriptor into the system handle that the console calls below take.
HANDLE handle_of(int fd) { return reinterpret_cast<HANDLE>(_get_osfhandle(fd)); }

}  // namespace

std::vector<std::string> utf8_arguments(int argc, char** argv) {
    int n = 0;
    wchar_t** wide = CommandLineToArgvW(GetCommandLineW(), &n);
    // If the wide command line cannot be split, the arguments fall back to argv, in whatever
    // encoding the C runtime gave them. Otherwise n, not argc, is the number of arguments.
    if (wide == nullptr) return std::vector<std::string>(argv, argv + argc);
    std::vector<std::string> args;
    for (int i = 0; i < n; ++i) args.push_back(utf8_of_wide(wide[i]));
    // CommandLineToArgvW returns the pointers and the strings in one block, so a single LocalFree
    // releases everything, and only after the loop has made its copies.
    LocalFree(wide);
    return args;
}

void prepare_process() {
    // Reports are bytes with CR LF of their own: no translation of LF.
    _setmode(_fileno(stdin), _O_BINARY);
    _setmode(_fileno(stdout), _O_BINARY);
}

bool is_terminal(int fd) {
    DWORD mode = 0;
    // GetConsoleMode succeeds only for a console handle, so a file or a pipe gives false.
    return GetConsoleMode(handle_of(fd), &mode) != 0;
}

bool dumb_terminal() {
    const char* term = std::getenv("TERM");
    return term != nullptr && std::strcmp(term, "dumb") == 0;
}

// More than a query: where the console has escape processing switched off, this switches it on,
// and the answer tells whether that worked. Call it before sending the first sequence.
bool takes_escapes(int fd) {
    if (dumb_terminal()) return false;
    const HANDLE h = handle_of(fd);
    DWORD mode = 0;
    if (!GetConsoleMode(h, &mode)) return false;
    // A console that cannot act on the sequences refuses the mode.
    return (mode & ENABLE_VIRTUAL_TERMINAL_PROCESSING) != 0 ||
           SetConsoleMode(h, mode | ENABLE_VIRTUAL_TERMINAL_PROCESSING) != 0;
}

size_t terminal_columns(int fd) {
    CONSOLE_SCREEN_BUFFER_INFO info;
    if (!GetConsoleScreenBufferInfo(handle_of(fd), &info)) return 0;
    // The window's edges are inclusive, hence the + 1: Left 0 and Right 119 make 120 columns. The
    // visible window is measured, not the screen buffer, which can be wider.
    const int columns = info.srWindow.Right - info.srWindow.Left + 1;
    return columns > 0 ? static_cast<size_t>(columns) : 0;
}

bool expand_pattern(const std::string& name, std::vector<std::string>& files) {
    // A colon ends the folder part too, so "C:*.db" splits into "C:" and "*.db".
    const size_t slash = name.find_last_of("\\/:");
    const size_t start = slash == std::string::npos ? 0 : slash + 1;
    // Only the last component is searched for * and ?. A name without them is passed on as it is,
    // whether or not such a file exists.
    if (name.find_first_of("*?", start) == std::string::npos) {
        files.push_back(name);
        return true;
    }
    std::vector<std::wstring> found;
    WIN32_FIND_DATAW data;
    const HANDLE find =
        FindFirstFileExW(win32::wide(name).c_str(), FindExInfoBasic, &data, FindExSearchNameMatch, nullptr, 0);
    if (find != INVALID_HANDLE_VALUE) {
        // The call that opened the search has already filled data with the first match, so the
        // loop body must run before FindNextFileW. Folders that match are left out.
        do {
            if ((data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0) found.emplace_back(data.cFileName);
        } while (FindNextFileW(find, &data));
        FindClose(find);
    }
    // By name, as Explorer lists them: letters of either case alike.
    std::sort(found.begin(), found.end(), [](const std::wstring& a, const std::wstring& b) {
        return CompareStringOrdinal(a.c_str(), static_cast<int>(a.size()), b.c_str(), static_cast<int>(b.size()),
                                    TRUE) == CSTR_LESS_THAN;
    });
    // The search yields bare file names, so the folder part is put back in front: "data\*.db"
    // finding "a.db" gives "data\a.db". The slice keeps its separator.
    const std::string folder = name.substr(0, start);
    for (const std::wstring& f : found) files.push_back(folder + win32::narrow(f));
    return !found.empty();
}

std::string stop_cause(int signal) {
    return signal == SIGINT ? "Ctrl-C" : signal == SIGBREAK ? "Ctrl-Break" : "SIGTERM";
}

bool make_private_dir(std::string& dir, std::string& error) {
    wchar_t base[MAX_PATH + 1];
    const DWORD n = GetTempPathW(MAX_PATH + 1, base);
    // GetTempPathW returns 0 on failure and the size it needs when the buffer is too small; in
    // neither case does base hold a usable path.
    if (n == 0 || n > MAX_PATH) {
        error = win32::error_text(GetLastError());
        return false;
    }
    // A name no other process uses: this one's id and a count; the folder
    // inherits the user's own temporary folder's access rights.
    for (unsigned i = 0; i < 1000; ++i) {
        // base already ends with a backslash, so the folder's name follows it directly. The count
        // i makes each try differ even within one clock tick.
        const std::wstring name = std::wstring(base) + L"dbprint-" + std::to_wstring(GetCurrentProcessId()) + L"-" +
                                  std::to_wstring(GetTickCount()) + L"-" + std::to_wstring(i);
        if (CreateDirectoryW(name.c_str(), nullptr)) {
            dir = win32::narrow(name.data(), name.size());
            return true;
        }
        // Only a name already taken is worth another try; any other error would come back each
        // time. The last error is left as it is for the message after the loop.
        if (GetLastError() != ERROR_ALREADY_EXISTS) break;
    }
    error = win32::error_text(GetLastError());
    return false;
}

bool set_environment(const char* name, const std::string& value) {
    // This changes the environment block that new processes inherit; the C runtime's getenv reads
    // a copy of its own and does not see the change.
    return SetEnvironmentVariableW(win32::wide(name).c_str(), win32::wide(value).c_str()) != 0;
}

void write_error(const std::string& text) {
    // Text still buffered in stderr must go out first, because write_fd bypasses that buffer and
    // would otherwise overtake it.
    std::fflush(stderr);
    // write_fd shows UTF-8 on a console as text.
    if (is_terminal(2)) {
        write_fd(2, text.data(), text.size());
    } else {
        std::fputs(text.c_str(), stderr);
    }
}

}  // namespace cli
