// The buffered report file. Lines are collected in out_buf and written in
// blocks; any failed or short write or close is remembered, so that the
// entry points can report a truncated report.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>

inline constexpr size_t kOutBufSize = 32768;

extern uint8_t* out_buf;
extern uint32_t out_count;
extern FILE* out_file;

// Opens path ("wb") and allocates out_buf; nullptr on failure.
FILE* open_output(const char* path);
void flush_output();
void append_line();
void put_byte(uint8_t b);
void put_bytes(const uint8_t* p, size_t n);
// Writes n bytes straight to the file, after flushing what waits in out_buf.
void write_direct(const void* p, size_t n);
// Flushes, closes and frees. Returns false when any write or the close of
// this run failed.
bool close_output();
// True while no write of the current run has failed.
bool output_ok();
