// The report file of a run: ReportFile collects lines in a buffer of
// kOutBufSize bytes and writes them in blocks (or appends them straight to
// a caller's string), remembering any failed write for close; the free functions below it work
// on the report file of the run in progress.
#include "core/output.h"

#include <cstring>
#include <exception>
#include <new>

#include "core/line.h"
#include "core/run_state.h"
#include "dbif/files.h"

void fail_next_report_buffer() { test_hooks().fail_next_report_buffer = true; }

ReportFile::~ReportFile() { close(); }

namespace {

// Allocates the buffer, unless the test hook says that it fails.
bool allocate(std::unique_ptr<uint8_t[]>& buf) {
    if (test_hooks().fail_next_report_buffer) {
        test_hooks().fail_next_report_buffer = false;
        return false;
    }
    buf.reset(new (std::nothrow) uint8_t[kOutBufSize]);
    return buf != nullptr;
}

// Appends n bytes to memory; false when it cannot grow. In pieces of
// 2 KiB: the C library copies larger blocks by a string instruction, which
// costs more instructions per byte than its vector loop.
bool append_to(std::string& memory, const void* p, size_t n) {
    constexpr size_t kPiece = 2048;
    try {
        const char* c = static_cast<const char*>(p);
        for (; n > kPiece; c += kPiece, n -= kPiece) memory.append(c, kPiece);
        memory.append(c, n);
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

}  // namespace

bool ReportFile::open_memory(std::string* memory) {
    close();
    failed_ = false;
    if (memory == nullptr || !allocate(buf_)) return false;
    memory_ = memory;
    return true;
}

bool ReportFile::open(const char* path) {
    close();
    failed_ = false;
    if (path == nullptr || !allocate(buf_)) return false;
    file_ = dbif::open_file(path, "wb");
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

// After a failed write nothing more is written: the file keeps the bytes
// that reached it before, a beginning of the report without gaps.
void ReportFile::flush() {
    if (count_ == 0) return;
    if (memory_ != nullptr) {
        if (!failed_ && !append_to(*memory_, buf_.get(), count_)) failed_ = true;
    } else if (!failed_ && (file_ == nullptr || std::fwrite(buf_.get(), 1, count_, file_) != count_)) {
        failed_ = true;
    }
    count_ = 0;
}

void ReportFile::write_direct(const void* p, size_t n) {
    flush();
    if (n == 0) return;
    if (memory_ != nullptr) {
        if (!failed_ && !append_to(*memory_, p, n)) failed_ = true;
    } else if (!failed_ && (file_ == nullptr || std::fwrite(p, 1, n, file_) != n)) {
        failed_ = true;
    }
}

bool ReportFile::close() {
    flush();
    if (file_ != nullptr) {
        if (std::fflush(file_) != 0 || std::ferror(file_)) failed_ = true;
        if (std::fclose(file_) != 0) failed_ = true;
        file_ = nullptr;
    }
    memory_ = nullptr;
    buf_.reset();
    count_ = 0;
    return !failed_;
}

bool open_output(const char* path) { return run().out.open(path); }

bool open_output_memory(std::string* memory) { return run().out.open_memory(memory); }

void flush_output() { run().out.flush(); }

void append_line() {
    const EngineState& e = engine();
    run().out.append_block(e.line, e.line_len);
}

void append_byte(uint8_t b) { run().out.append(&b, 1); }

void append_bytes(const uint8_t* p, size_t n) { run().out.append(p, n); }

void write_direct(const void* p, size_t n) { run().out.write_direct(p, n); }

bool close_output() { return run().out.close(); }

bool output_ok() { return run().out.ok(); }
