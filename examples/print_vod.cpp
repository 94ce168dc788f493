// Prints a database with the library: open it, call PrintVOD, close it.
// The database handle belongs to the cdbio linked into the same program, so
// this links the static libraries (the shared libdbprint.so carries its own
// hidden copy of cdbio, for callers that hold their databases themselves).
//
//   cmake --build build --target dbprint_core
//   g++ -std=c++20 -I. -Iinclude examples/print_vod.cpp build/libdbprint_core.a
//       build/libcdbio.a build/langstr/liblangstr.a -lsqlite3 -o print_vod
//   ./print_vod build/sample/sample.db report.txt
#include <cstdio>
#include <string>

#include "cdbio/cdbio.h"
#include "dbprint.h"

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: print_vod DB REPORT\n");
        return 2;
    }
    uint32_t handle = 0;
    std::string error;
    if (!cdbio::db_open(argv[1], handle, error)) {  // loads the whole file
        std::fprintf(stderr, "%s\n", error.c_str());
        return 2;
    }
    int ok = PrintVOD(0, handle, argv[2]);  // mode 0: the full report; 1: the short one
    cdbio::db_close(handle);
    if (ok != 1) {
        std::fprintf(stderr, "cannot write %s\n", argv[2]);
        return 1;
    }
    return 0;
}
