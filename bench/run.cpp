// One operation on a database, for instruction counts under callgrind:
//   dbprint_run open DB
//   dbprint_run full|short DB OUT
//   dbprint_run delta|delta-short DB DB2 OUT
//   dbprint_run variant DB OUT_DB     (the changed copy of the benchmarks)
#include <cstdio>
#include <cstdlib>
#include <string>

#include "bench/variant.h"
#include "cdbio/lib/databases.h"
#include "dbprint.h"

namespace {

int usage() {
    std::fprintf(stderr,
                 "usage: dbprint_run open DB | full|short DB OUT | delta|delta-short DB DB2 OUT | "
                 "variant DB OUT_DB\n");
    return 2;
}

uint32_t open_or_exit(const char* path) {
    uint32_t h = 0;
    std::string error;
    if (!cdbio::db_open(path, h, error)) {
        std::fprintf(stderr, "dbprint_run: %s\n", error.c_str());
        std::exit(1);
    }
    return h;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3) return usage();
    const std::string op = argv[1];
    if (op == "open" && argc == 3) {
        cdbio::db_close(open_or_exit(argv[2]));
        return 0;
    }
    if ((op == "full" || op == "short") && argc == 4) {
        uint32_t h = open_or_exit(argv[2]);
        return PrintVOD(op == "short" ? 1 : 0, h, argv[3]) == 1 ? 0 : 1;
    }
    if ((op == "delta" || op == "delta-short") && argc == 5) {
        uint32_t a = open_or_exit(argv[2]), b = open_or_exit(argv[3]);
        return PrintDeltaVOD(op == "delta-short" ? 1 : 0, a, b, argv[2], argv[3], argv[4]) == 1 ? 0 : 1;
    }
    if (op == "variant" && argc == 4) {
        std::string error;
        if (bench::write_variant(argv[2], argv[3], error)) return 0;
        std::fprintf(stderr, "dbprint_run: %s\n", error.c_str());
        return 1;
    }
    return usage();
}
