/*
 * Appended bytes collect in out_buf and go to out_file in blocks, while a piece of kOutBufSize or
 * more is written directly, after the waiting bytes so that the order holds. A run has to open
 * first, since open_output resets the shared state and allocates the buffer that appends copy
 * into, and close last, which flushes and frees it. Write failures do not stop a run: they set
 * out_failed, and close_output returns the result for the whole run.
 */
#include "print/output.h"

#include <cstdlib>
#include <cstring>

#include "print/line.h"

uint8_t* out_buf = nullptr;
uint32_t out_count = 0;
FILE* out_file = nullptr;

namespace {
bool out_failed = false;

void append_out(const uint8_t* p, size_t n) {
    // Larger blocks than the buffer go to the file directly.
    if (out_count + n >= kOutBufSize) flush_output();
    if (n >= kOutBufSize) {
        write_direct(p, n);
        return;
    }
    std::memcpy(out_buf + out_count, p, n);
    out_count += static_cast<uint32_t>(n);
}
}  // namespace

FILE* open_output(const char* path) {
    out_buf = nullptr;
    out_count = 0;
    out_failed = false;
    out_file = nullptr;
    if (path == nullptr) return nullptr;
    FILE* f = std::fopen(path, "wb");
    if (f == nullptr) return nullptr;
    out_buf = static_cast<uint8_t*>(std::malloc(kOutBufSize));
    if (out_buf == nullptr) {
        std::fclose(f);
        return nullptr;
    }
    out_file = f;
    return f;
}

void flush_output() {
    if (out_count == 0) return;
    if (out_file == nullptr || std::fwrite(out_buf, 1, out_count, out_file) != out_count) out_failed = true;
    // Emptied even after a failed write, so later appends still fit; out_failed alone remembers
    // the lost bytes.
    out_count = 0;
}

void append_line() {
    if (line_len > 0) append_out(line_buf, line_len);
}

void put_byte(uint8_t b) { append_out(&b, 1); }

void put_bytes(const uint8_t* p, size_t n) {
    if (n > 0) append_out(p, n);
}

void write_direct(const void* p, size_t n) {
    flush_output();
    if (n == 0) return;
    if (out_file == nullptr || std::fwrite(p, 1, n, out_file) != n) out_failed = true;
}

bool close_output() {
    flush_output();
    if (out_file != nullptr) {
        if (std::fflush(out_file) != 0 || std::ferror(out_file)) out_failed = true;
        if (std::fclose(out_file) != 0) out_failed = true;
    }
    std::free(out_buf);
    out_buf = nullptr;
    out_file = nullptr;
    out_count = 0;
    return !out_failed;
}

bool output_ok() { return !out_failed; }
