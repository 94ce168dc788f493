// The title line of a delta printout and the time stamps it shows.
#include <sys/stat.h>

#include <cstdio>
#include <cstring>
#include <ctime>
#include <string>

#include "print/delta.h"
#include "core/output.h"
#include "text/text_tables.h"

namespace {

void write_stamp(const std::tm& t, char date[kStampSize], char time[kStampSize]) {
    // The texts fit for every real date; anything longer is cut at the buffer.
    if (std::snprintf(date, kStampSize, "%d.%02d.%d", t.tm_mday, t.tm_mon + 1, t.tm_year + 1900) < 0) date[0] = '\0';
    if (std::snprintf(time, kStampSize, "%d:%02d", t.tm_hour, t.tm_min) < 0) time[0] = '\0';
}

void stamp_of(std::time_t when, char date[kStampSize], char time[kStampSize]) {
    std::tm t{};
    if (localtime_r(&when, &t) == nullptr) return;
    write_stamp(t, date, time);
}

}  // namespace

void file_stamp(const char* path, char date[kStampSize], char time[kStampSize]) {
    date[0] = '\0';
    time[0] = '\0';
    struct stat st {};
    if (path == nullptr || stat(path, &st) != 0) return;
    stamp_of(st.st_mtime, date, time);
}

void now_stamp(char date[kStampSize], char time[kStampSize]) {
    date[0] = '\0';
    time[0] = '\0';
    stamp_of(std::time(nullptr), date, time);
}

namespace {

// The length of the UTF-8 sequence that a lead byte starts (0: not a lead).
size_t utf8_length(unsigned c) {
    if (c < 0x80) return 1;
    if (c >= 0xC2 && c <= 0xDF) return 2;
    if (c >= 0xE0 && c <= 0xEF) return 3;
    if (c >= 0xF0 && c <= 0xF4) return 4;
    return 0;
}

// A file name as the title shows it, in the report's Latin-1: a UTF-8
// character becomes its Latin-1 byte where it has one, else '?'; a byte
// that is not part of well-formed UTF-8 is taken as Latin-1 already.
// Control characters (C0, DEL, C1) print as '?', as in record content, so
// that no name breaks the line or reaches a terminal as an escape sequence.
void append_path(std::string& out, const char* path) {
    if (path == nullptr) return;
    auto latin1 = [&out](uint32_t c) {
        const bool control = c < 0x20 || (c >= 0x7F && c < 0xA0);
        out += control || c > 0xFF ? '?' : static_cast<char>(c);
    };
    const auto* p = reinterpret_cast<const unsigned char*>(path);
    while (*p != 0) {
        const size_t len = utf8_length(*p);
        uint32_t cp = len == 2 ? (*p & 0x1Fu) : len == 3 ? (*p & 0x0Fu) : (*p & 0x07u);
        size_t k = 1;  // a NUL ends the continuation bytes as well
        while (k < len && (p[k] & 0xC0) == 0x80) cp = cp << 6 | (p[k++] & 0x3Fu);
        const bool shortest = len == 2 || (len == 3 && cp >= 0x800 && (cp < 0xD800 || cp > 0xDFFF)) ||
                              (len == 4 && cp >= 0x10000 && cp <= 0x10FFFF);
        if (len > 1 && k == len && shortest) {
            latin1(cp);
            p += len;
        } else {
            latin1(*p);
            ++p;
        }
    }
}

}  // namespace

// The title format holds "%s" six times and otherwise only "%%" (the text
// tables are checked for that when they are built). It is expanded here
// piece by piece, so the line is whole whatever the paths' length.
std::string title_text(const DeltaTitle& t) {
    const char* args[] = {t.first_path, t.first_date, t.first_time, t.second_path, t.second_date, t.second_time};
    std::string out;
    size_t next = 0;
    auto text = [&out, &next](const char* s) {
        // Arguments 0 and 3 are the paths; the stamps are digits.
        if (next == 0 || next == 3) {
            append_path(out, s);
        } else if (s != nullptr) {
            out += s;
        }
    };
    const char* f = get_delta_title();
    while (*f != '\0') {
        const char* pct = std::strchr(f, '%');
        if (pct == nullptr) {
            out += f;
            break;
        }
        out.append(f, static_cast<size_t>(pct - f));
        if (pct[1] == 's') {
            if (next < 6) {
                text(args[next]);
                ++next;
            }
            f = pct + 2;
        } else if (pct[1] == '%') {
            out += '%';
            f = pct + 2;
        } else {
            // Not a conversion the format may hold: kept as it stands.
            out += '%';
            f = pct + 1;
        }
    }
    return out;
}

void write_title(const DeltaTitle& t) {
    const std::string line = title_text(t);
    put_bytes(reinterpret_cast<const uint8_t*>(line.data()), line.size());
}
