// The buffered report file. Lines are collected in a buffer of kOutBufSize
// bytes and written in blocks; any failed or short write or close is
// remembered, so that the entry points can report a truncated report. For
// the tool the report can go into a caller's string instead of a file,
// appended to it line by line.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

inline constexpr size_t kOutBufSize = 32768;

// The report file of one run. Closed (and its buffer freed) at destruction
// at the latest, whatever path the run leaves by.
class ReportFile {
public:
    ReportFile() = default;
    ~ReportFile();
    ReportFile(const ReportFile&) = delete;
    ReportFile& operator=(const ReportFile&) = delete;

    // Allocates the buffer, then creates path ("wb"). False, with no file
    // touched, when the buffer cannot be had; false when the file cannot be
    // created.
    bool open(const char* path);
    // Appends the report to *memory instead of a file, through the buffer
    // as a file would be; memory running out counts as a failed write.
    bool open_memory(std::string* memory);
    // Appends n bytes; blocks of a buffer's size or more go to the file directly.
    void append(const uint8_t* p, size_t n);
    // Appends the first n bytes of a block of N (a line buffer): where the
    // buffer keeps room for all N, in one copy of fixed size, which costs
    // less than one of n bytes; the bytes past n are not part of the report.
    template <size_t N>
    void append_block(const uint8_t (&block)[N], size_t n) {
        if (buf_ != nullptr && n <= N && count_ + N < kOutBufSize) {
            // Most lines are short: their first kShortBlock bytes.
            if (n <= kShortBlock && N >= kShortBlock)
                std::memcpy(buf_.get() + count_, block, kShortBlock);
            else
                std::memcpy(buf_.get() + count_, block, N);
            count_ += n;
            return;
        }
        append(block, n);
    }
    // Writes what waits in the buffer to the file.
    void flush();
    // Writes n bytes straight to the file, after flushing the buffer.
    void write_direct(const void* p, size_t n);
    // Flushes, closes and frees. Returns false when any write or the close
    // failed since open.
    bool close();

    bool is_open() const { return file_ != nullptr || memory_ != nullptr; }
    // Bytes waiting in the buffer.
    size_t pending() const { return count_; }
    // True while no write since open has failed.
    bool ok() const { return !failed_; }

private:
    static constexpr size_t kShortBlock = 64;
    std::unique_ptr<uint8_t[]> buf_;
    size_t count_ = 0;
    FILE* file_ = nullptr;
    std::string* memory_ = nullptr;
    bool failed_ = false;
};

// Test hook: the next allocation of a report buffer fails.
void fail_next_report_buffer();

// The report file of the run in progress (core/run_state.h).
// Opens it; false when the buffer or the file cannot be had.
bool open_output(const char* path);
bool open_output_memory(std::string* memory);
void flush_output();
// Appends the line under construction, or bytes, to the report file (the
// put_ primitives of core/line.h append to the line instead).
void append_line();
void append_byte(uint8_t b);
void append_bytes(const uint8_t* p, size_t n);
// Writes n bytes straight to the file, after flushing what waits.
void write_direct(const void* p, size_t n);
// Flushes and closes; false when any write or the close of this run failed.
bool close_output();
// True while no write of the current run has failed.
bool output_ok();
