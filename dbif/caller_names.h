// File names as the C interfaces take them. A Windows program passes narrow
// names in its ANSI code page, as every narrow ("A") call of Windows reads
// them (the OEM code page after SetFileApisToOEM; UTF-8 where the process
// runs with the UTF-8 code page); inside the libraries names are UTF-8
// (dbif/files.h). Elsewhere a name is its bytes.
#pragma once

#include <string>

#if defined(_WIN32)
#if !defined(NOMINMAX)
#define NOMINMAX
#endif
#include <windows.h>
#endif

namespace dbif {

// The UTF-8 form of a caller's name. With exact, false when the name's bytes
// are not characters of the code page (so that they name no file);
// otherwise such bytes become U+FFFD, for a name that is only shown.
inline bool name_from_caller(const char* name, std::string& out, bool exact = true) {
    out.clear();
    if (name == nullptr) return false;
#if defined(_WIN32)
    if (*name == '\0') return true;
    const UINT cp = AreFileApisANSI() ? CP_ACP : CP_OEMCP;
    const DWORD flags = exact ? MB_ERR_INVALID_CHARS : 0;
    const int n = MultiByteToWideChar(cp, flags, name, -1, nullptr, 0);
    if (n <= 0) return false;
    std::wstring wide(static_cast<size_t>(n), L'\0');
    if (MultiByteToWideChar(cp, flags, name, -1, wide.data(), n) != n) return false;
    wide.resize(static_cast<size_t>(n - 1));  // without the NUL
    const int m =
        WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()), nullptr, 0, nullptr, nullptr);
    if (m <= 0) return false;
    out.assign(static_cast<size_t>(m), '\0');
    return WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()), out.data(), m, nullptr,
                               nullptr) == m;
#else
    (void)exact;
    out = name;
    return true;
#endif
}

// UTF-8 text (a message naming a file) in the caller's code page; characters
// it lacks become its default character.
inline std::string text_for_caller(const std::string& utf8) {
#if defined(_WIN32)
    if (utf8.empty()) return utf8;
    const int n = MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), nullptr, 0);
    if (n <= 0) return utf8;
    std::wstring wide(static_cast<size_t>(n), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), wide.data(), n);
    const UINT cp = AreFileApisANSI() ? CP_ACP : CP_OEMCP;
    const int m = WideCharToMultiByte(cp, 0, wide.data(), n, nullptr, 0, nullptr, nullptr);
    if (m <= 0) return utf8;
    std::string out(static_cast<size_t>(m), '\0');
    WideCharToMultiByte(cp, 0, wide.data(), n, out.data(), m, nullptr, nullptr);
    return out;
#else
    return utf8;
#endif
}

}  // namespace dbif
