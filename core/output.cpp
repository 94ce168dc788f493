#include "core/output.h"

#include <cstring>
#include <new>

#include "core/line.h"
#include "core/run_state.h"

namespace {
bool fail_next_buffer = false;  // test hook
}  // namespace

void fail_next_report_buffer() { fail_next_buffer = true; }

ReportFile::~ReportFile() { close(); }

bool ReportFile::open(const char* path) {
    close();
    failed_ = false;
    if (path == nullptr) return false;
    if (fail_next_buffer) {
        fail_next_buffer = false;
        return false;
    }
    buf_.reset(new (std::nothrow) uint8_t[kOutBufSize]);
    if (buf_ == nullptr) return false;
    file_ = std::fopen(path, "wb");
    if (file_ == nullptr) {
        buf_.reset();
        return false;
    }
    return true;
}

void ReportFile::append(const uint8_t* p, size_t n) {
    if (n == 0) return;
    if (buf_ == nullptr) {
        failed_ = true;
        return;
    }
    // Larger blocks than the buffer go to the file directly.
    if (count_ + n >= kOutBufSize) flush();
    if (n >= kOutBufSize) {
        write_direct(p, n);
        return;
    }
    std::memcpy(buf_.get() + count_, p, n);
    count_ += n;
}

void ReportFile::flush() {
    if (count_ == 0) return;
    if (file_ == nullptr || std::fwrite(buf_.get(), 1, count_, file_) != count_) failed_ = true;
    count_ = 0;
}

void ReportFile::write_direct(const void* p, size_t n) {
    flush();
    if (n == 0) return;
    if (file_ == nullptr || std::fwrite(p, 1, n, file_) != n) failed_ = true;
}

bool ReportFile::close() {
    flush();
    if (file_ != nullptr) {
        if (std::fflush(file_) != 0 || std::ferror(file_)) failed_ = true;
        if (std::fclose(file_) != 0) failed_ = true;
        file_ = nullptr;
    }
    buf_.reset();
    count_ = 0;
    return !failed_;
}

bool open_output(const char* path) { return run().out.open(path); }

void flush_output() { run().out.flush(); }

void append_line() {
    const EngineState& e = engine();
    run().out.append(e.line, e.line_len);
}

void put_byte(uint8_t b) { run().out.append(&b, 1); }

void put_bytes(const uint8_t* p, size_t n) { run().out.append(p, n); }

void write_direct(const void* p, size_t n) { run().out.write_direct(p, n); }

bool close_output() { return run().out.close(); }

bool output_ok() { return run().out.ok(); }
