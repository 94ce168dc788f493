// The progress bar of a batch on standard error, shared by the POSIX and
// the Windows runner.
#pragma once

#include <cstddef>
#include <cstdio>
#include <string>

#include "cli/shown.h"

namespace cli {

class BatchProgress {
public:
    BatchProgress(bool on, size_t total) : on_(on), total_(total) {}

    void show(size_t done, const std::string& label) {
        if (!on_) return;
        constexpr size_t kWidth = 30;
        size_t filled = total_ ? done * kWidth / total_ : kWidth;
        std::string bar(filled, '#');
        bar += std::string(kWidth - filled, '.');
        const std::string name = shown_tail(label, 40);
        std::fprintf(stderr, "\r\033[K[%s] %zu/%zu %s", bar.c_str(), done, total_, name.c_str());
        std::fflush(stderr);
    }
    // Clears the bar so that a message can take its line.
    void clear() {
        if (!on_) return;
        std::fputs("\r\033[K", stderr);
    }

private:
    bool on_;
    size_t total_;
};

}  // namespace cli
