// The progress bar of a batch on standard error, shared by the POSIX and
// the Windows runner: one line that fits the terminal's width, redrawn in
// place.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdio>
#include <string>

#include "cli/platform.h"
#include "cli/shown.h"

namespace cli {

// The bar's line for done of total jobs, the last one's label, within
// columns (the last column stays free: a terminal that wraps there would
// start a new line). Narrow terminals get a shorter bar, then no label.
inline std::string progress_line(size_t done, size_t total, const std::string& label, size_t columns) {
    // Appends, not operator+: GCC 12 at -O3 warns falsely on the latter
    // (GCC bug 105329).
    std::string count = std::to_string(done);
    count += '/';
    count += std::to_string(total);
    const size_t room = columns > 1 ? columns - 1 : 0;
    // "[" bar "] " count " " label
    const size_t fixed = 3 + count.size();
    size_t width = std::min<size_t>(30, room > fixed + 30 ? (room - fixed - 30) : 0);
    if (width < 10) width = room >= fixed + 10 ? 10 : 0;
    std::string line;
    if (width > 0) {
        const size_t filled = total ? done * width / total : width;
        line += '[';
        line.append(filled, '#');
        line.append(width - filled, '.');
        line += "] ";
    }
    line += count;
    if (!label.empty() && room > line.size() + 1 + 3) {
        const size_t rest = room - line.size() - 1;
        line += ' ';
        line += shown_middle(label, rest);
    }
    return line;
}

class BatchProgress {
public:
    // on: standard error is a terminal. One that acts on escape sequences
    // has the line cleared with them; any other (TERM=dumb) gets only
    // carriage returns and blanks.
    BatchProgress(bool on, size_t total)
        : on_(on), escapes_(on && takes_escapes(2)), total_(total), columns_(on ? terminal_columns(2) : 0) {
        if (columns_ == 0) columns_ = 80;
    }

    void show(size_t done, const std::string& label) {
        if (!on_) return;
        const std::string line = progress_line(done, total_, label, columns_);
        std::string out = "\r";
        if (escapes_) {
            out += "\033[K";
            out += line;
        } else {
            out += line;
            const size_t columns = shown_columns(line);
            if (shown_ > columns) {
                out.append(shown_ - columns, ' ');
                out += '\r';
                out += line;
            }
        }
        shown_ = shown_columns(line);
        std::fputs(out.c_str(), stderr);
        std::fflush(stderr);
    }
    // Clears the bar so that a message can take its line.
    void clear() {
        if (!on_) return;
        if (escapes_) {
            std::fputs("\r\033[K", stderr);
        } else if (shown_ > 0) {
            std::string blank = "\r";
            blank.append(shown_, ' ');
            blank += '\r';
            std::fputs(blank.c_str(), stderr);
        }
        shown_ = 0;
    }

private:
    bool on_;
    bool escapes_;
    size_t total_;
    size_t columns_;
    // Columns of the line on the terminal now.
    size_t shown_ = 0;
};

}  // namespace cli
