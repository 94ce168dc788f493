// The title line of a delta printout and the time stamps it shows.
#include <cstdio>
#include <cstring>
#include <ctime>
#include <string>

#include "print/delta.h"
#include "core/output.h"
#include "text/record_text.h"
#include "text/text_tables.h"
#include "dbif/files.h"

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
    dbif::FileInfo info;
    if (path == nullptr || !dbif::file_info(path, info)) return;
    stamp_of(info.modified, date, time);
}

void now_stamp(char date[kStampSize], char time[kStampSize]) {
    date[0] = '\0';
    time[0] = '\0';
    stamp_of(std::time(nullptr), date, time);
}

// The title format holds "%s" six times and otherwise only "%%" (the text
// tables are checked for that when they are built). It is expanded here
// piece by piece, so the line is whole whatever the paths' length.
std::string title_text(const DeltaTitle& t) {
    const char* args[] = {t.first_path, t.first_date, t.first_time, t.second_path, t.second_date, t.second_time};
    std::string out;
    size_t next = 0;
    // The paths in the character set of the title's language.
    const langstr::Charset set = database_charset();
    auto text = [&out, &next, set](const char* s) {
        // Arguments 0 and 3 are the paths; the stamps are digits.
        if (next == 0 || next == 3) {
            out += outside_text_in_set(set, s);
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
