// Files by name. Names are UTF-8: on Windows they are opened with the
// wide-character calls, so that a name of any characters is found; a name
// that is not UTF-8 is taken in the ANSI code page, as the narrow calls
// take it. Elsewhere a name is its bytes.
#pragma once

#include <sys/stat.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <string>

namespace dbif {

// What file_info tells of a file.
struct FileInfo {
    bool regular = false;
    uint64_t size = 0;
    std::time_t modified = 0;
};

#if defined(_WIN32)
namespace detail {
// The wide name of a UTF-8 name; false when it is not UTF-8.
inline bool wide_name(const char* utf8, std::wstring& out) {
    try {
        out = std::filesystem::path(std::u8string(reinterpret_cast<const char8_t*>(utf8))).wstring();
        return true;
    } catch (...) {
        return false;
    }
}
}  // namespace detail
#endif

// fopen by name; null with errno set.
inline std::FILE* open_file(const char* path, const char* mode) {
#if defined(_WIN32)
    std::wstring name;
    if (detail::wide_name(path, name))
        return _wfopen(name.c_str(), std::wstring(mode, mode + std::strlen(mode)).c_str());
#endif
    return std::fopen(path, mode);
}

// stat by name (links followed); false with errno set.
inline bool file_info(const char* path, FileInfo& info) {
#if defined(_WIN32)
    std::wstring name;
    struct _stat64 st {};
    if (detail::wide_name(path, name) ? _wstat64(name.c_str(), &st) != 0 : _stat64(path, &st) != 0) return false;
    info.regular = (st.st_mode & _S_IFMT) == _S_IFREG;
#else
    struct stat st {};
    if (::stat(path, &st) != 0) return false;
    info.regular = S_ISREG(st.st_mode);
#endif
    info.size = static_cast<uint64_t>(st.st_size);
    info.modified = static_cast<std::time_t>(st.st_mtime);
    return true;
}

}  // namespace dbif
