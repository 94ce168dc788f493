// The names that dbprint.dll and cdbio.dll take from a program of the ANSI
// code page (tests/win32_names_test.sh runs each role in its locale):
//
//   dbprint_names own CODE_PAGE DB
//       DB (an ANSI name, long enough to have a short name of its own)
//       opened, then every other name of its file and of the files beside
//       it refused as the report of PrintVOD and PrintDeltaVOD: no file
//       touched.
//   dbprint_names ansi CODE_PAGE DB OUT DELTA SHOWN STAMP
//       the process's ANSI code page must be CODE_PAGE; DB (ANSI bytes)
//       opens, PrintVOD writes OUT (ANSI bytes) and PrintDeltaVOD of DB
//       with itself writes DELTA, whose title must hold the bytes SHOWN (the
//       name in the report's set) twice and the date and time of STAMP
//       ("5.01.2024 9:05").
//
// Bytes beyond ASCII are given as \xHH in the arguments, so that the shell
// passes plain ASCII whatever its locale; the files are checked through the
// wide calls.
#include <windows.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "cdbio.h"
#include "dbprint.h"

namespace {

int failures = 0;

void failure(const std::string& what) {
    std::fprintf(stderr, "dbprint_names: %s\n", what.c_str());
    ++failures;
}

// "\xHH" escapes into their bytes.
std::string unescaped(const std::string& s) {
    std::string out;
    for (size_t i = 0; i < s.size(); ++i) {
        if (s[i] == '\\' && i + 3 < s.size() && s[i + 1] == 'x') {
            out += static_cast<char>(std::stoi(s.substr(i + 2, 2), nullptr, 16));
            i += 3;
        } else {
            out += s[i];
        }
    }
    return out;
}

std::wstring wide(const std::string& ansi) {
    const int n = MultiByteToWideChar(CP_ACP, 0, ansi.c_str(), -1, nullptr, 0);
    std::wstring w(n > 0 ? static_cast<size_t>(n) : 1, L'\0');
    if (n > 0) MultiByteToWideChar(CP_ACP, 0, ansi.c_str(), -1, w.data(), n);
    w.resize(w.size() - 1);
    return w;
}

std::string ansi(const std::wstring& w) {
    const int n = WideCharToMultiByte(CP_ACP, 0, w.c_str(), -1, nullptr, 0, nullptr, nullptr);
    std::string s(n > 0 ? static_cast<size_t>(n) : 1, '\0');
    if (n > 0) WideCharToMultiByte(CP_ACP, 0, w.c_str(), -1, s.data(), n, nullptr, nullptr);
    s.resize(s.size() - 1);
    return s;
}

bool exists(const std::wstring& path) { return GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES; }

std::string slurp(const std::wstring& path) {
    std::string out;
    const HANDLE h =
        CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0, nullptr);
    if (h == INVALID_HANDLE_VALUE) return out;
    char buf[65536];
    DWORD n = 0;
    while (ReadFile(h, buf, sizeof buf, &n, nullptr) && n > 0) out.append(buf, n);
    CloseHandle(h);
    return out;
}

using PrintFn = int(DBPRINT_CALL*)(int32_t, dbprint_db, const char*);
using DeltaFn = int(DBPRINT_CALL*)(int32_t, dbprint_db, dbprint_db, const char*, const char*, const char*);
using OpenFn = int(CDBIO_CALL*)(const char*, cdbio_db*, char*, size_t);
using CloseFn = void(CDBIO_CALL*)(cdbio_db);

struct Api {
    PrintFn print = nullptr;
    DeltaFn delta = nullptr;
    OpenFn open = nullptr;
    CloseFn close = nullptr;

    bool load() {
        HMODULE p = LoadLibraryA("dbprint.dll");
        HMODULE c = LoadLibraryA("cdbio.dll");
        if (p == nullptr || c == nullptr) return false;
        print = reinterpret_cast<PrintFn>(reinterpret_cast<void*>(GetProcAddress(p, "PrintVOD")));
        delta = reinterpret_cast<DeltaFn>(reinterpret_cast<void*>(GetProcAddress(p, "PrintDeltaVOD")));
        open = reinterpret_cast<OpenFn>(reinterpret_cast<void*>(GetProcAddress(c, "cdbio_open_database")));
        close = reinterpret_cast<CloseFn>(reinterpret_cast<void*>(GetProcAddress(c, "cdbio_close_database")));
        return print != nullptr && delta != nullptr && open != nullptr && close != nullptr;
    }

    cdbio_db open_db(const std::string& path) const {
        char error[512] = "";
        cdbio_db db = 0;
        if (open(path.c_str(), &db, error, sizeof error) != 1) failure("cannot open " + path + ": " + error);
        return db;
    }
};

bool code_page_is(const std::string& expected) {
    if (GetACP() == std::stoul(expected)) return true;
    failure("the ANSI code page is " + std::to_string(GetACP()) + ", not " + expected);
    return false;
}

int own(const Api& api, const std::string& db_name) {
    const cdbio_db db = api.open_db(db_name);
    if (db == 0) return 1;
    const std::wstring w = wide(db_name);
    const std::string before = slurp(w);

    char full[MAX_PATH];
    const DWORD n = GetFullPathNameA(db_name.c_str(), sizeof full, full, nullptr);
    if (n == 0 || n >= sizeof full) failure("no full name of " + db_name);
    const std::string long_form = std::string("\\\\?\\") + full;
    wchar_t short_w[MAX_PATH];
    const DWORD s = GetShortPathNameW(w.c_str(), short_w, MAX_PATH);
    const std::string short_name = s > 0 && s < MAX_PATH ? ansi(short_w) : std::string();
    if (short_name.empty() || short_name == db_name) failure("no short name of " + db_name + " to try");
    if (!CreateHardLinkW(L"hard.db", w.c_str(), nullptr)) failure("cannot make the hard link hard.db");
    // Another case of every letter, those beyond ASCII included.
    std::wstring upper_w = w;
    CharUpperBuffW(upper_w.data(), static_cast<DWORD>(upper_w.size()));
    const std::string upper = ansi(upper_w);
    if (upper == db_name) failure("no other case of " + db_name);

    // A journal that exists beside the database, by its short name.
    const std::wstring journal = w + L"-journal";
    const HANDLE j = CreateFileW(journal.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, 0, nullptr);
    DWORD written = 0;
    if (j == INVALID_HANDLE_VALUE || !WriteFile(j, "journal", 7, &written, nullptr) || !CloseHandle(j))
        failure("cannot make the journal");
    wchar_t journal_short[MAX_PATH];
    const DWORD js = GetShortPathNameW(journal.c_str(), journal_short, MAX_PATH);
    const std::string journal_name = js > 0 && js < MAX_PATH ? ansi(journal_short) : std::string();
    if (journal_name.empty() || journal_name == ansi(journal)) failure("no short name of the journal to try");

    struct Case {
        const char* what;
        std::string name;
    };
    const Case cases[] = {
        {"the hard link", "hard.db"},
        {"the short name", short_name},
        {"the \\\\?\\ form", long_form},
        {"another case", upper},
        {"the log in capitals", db_name + "-WAL"},
        {"the log of another case", upper + "-wal"},
        {"the log with a trailing dot", db_name + "-wal."},
        {"the journal of the \\\\?\\ form", long_form + "-Journal"},
        {"the shared memory in another case", db_name + "-Shm"},
        {"the journal by its short name", journal_name},
    };
    for (const Case& c : cases) {
        if (c.name.empty()) continue;
        if (api.print(0, db, c.name.c_str()) != 0)
            failure(std::string("PrintVOD wrote over ") + c.what + ": " + c.name);
        if (api.delta(0, db, db, db_name.c_str(), nullptr, c.name.c_str()) != 0)
            failure(std::string("PrintDeltaVOD wrote over ") + c.what + ": " + c.name);
    }
    if (slurp(w) != before) failure("the database's file changed");
    if (slurp(journal) != "journal") failure("the journal changed");
    DeleteFileW(journal.c_str());
    for (const wchar_t* suffix : {L"-wal", L"-journal", L"-shm"}) {
        if (exists(w + suffix)) failure("a file beside the database was made");
    }
    // An ordinary output is written.
    if (api.print(0, db, "report.txt") != 1) failure("PrintVOD into report.txt failed");
    api.close(db);
    if (failures != 0) return 1;
    std::printf("dbprint_names: %zu names of the database's files refused\n", std::size(cases));
    return 0;
}

int names(const Api& api, const std::string& db_name, const std::string& out, const std::string& delta,
          const std::string& shown, const std::string& stamp) {
    const cdbio_db db = api.open_db(db_name);
    if (db == 0) return 1;
    if (api.print(1, db, out.c_str()) != 1) failure("PrintVOD into " + out + " failed");
    if (!exists(wide(out))) failure("PrintVOD did not make " + out + " as its ANSI name says");
    if (api.delta(1, db, db, db_name.c_str(), db_name.c_str(), delta.c_str()) != 1)
        failure("PrintDeltaVOD into " + delta + " failed");
    const std::string report = slurp(wide(delta));
    const size_t eol = report.find("\r\n", 2);
    const std::string title = report.substr(0, eol);
    // The name twice, and the date and time of its file (STAMP: both, a
    // blank between them).
    const size_t at = title.find(shown);
    const size_t blank = stamp.find(' ');
    if (at == std::string::npos || title.find(shown, at + 1) == std::string::npos ||
        title.find(stamp.substr(0, blank)) == std::string::npos ||
        title.find(stamp.substr(blank + 1)) == std::string::npos)
        failure("the title \"" + title + "\" does not show the name and its time");
    api.close(db);
    return failures == 0 ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
    std::vector<std::string> a;
    for (int i = 0; i < argc; ++i) a.push_back(unescaped(argv[i]));
    Api api;
    if (!api.load()) {
        failure("cannot load dbprint.dll and cdbio.dll");
        return 1;
    }
    const std::string role = argc > 1 ? a[1] : "";
    if (role == "own" && argc == 4) return code_page_is(a[2]) ? own(api, a[3]) : 1;
    if (role == "ansi" && argc == 8) return code_page_is(a[2]) ? names(api, a[3], a[4], a[5], a[6], a[7]) : 1;
    std::fprintf(stderr, "usage: see tests/win32/names.cpp\n");
    return 2;
}
