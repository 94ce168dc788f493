// Benchmarks on two databases, each with a changed copy: argument 0 is the
// fully populated sample (or DBPRINT_BENCH_DB) against the benchmarks'
// variant of it, argument 1 the benchmark database (bench.db, every key a
// printout reads) against bench-changed.db. Opening, the full and the short
// printout, and deltas. The reports go to /dev/null; bytes/s counts report
// bytes.
#include <benchmark/benchmark.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "bench/variant.h"
#include "cdbio/lib/databases.h"
#include "dbprint.h"

namespace {

struct Sample {
    std::string path;
    std::string variant_path;
    bool written = false;  // variant_path is this process's file
    uint32_t db = 0, variant = 0;

    explicit Sample(int which) {
        std::string error;
        bool ok;
        if (which == 1) {
            path = DBPRINT_BENCH_DB_FILE;
            variant_path = DBPRINT_BENCH_CHANGED_DB_FILE;
            ok = cdbio::db_open(path, db, error);
        } else {
            const char* p = std::getenv("DBPRINT_BENCH_DB");
            path = p ? p : DBPRINT_SAMPLE_DB;
            variant_path = "/tmp/dbprint-bench-variant-" + std::to_string(getpid()) + ".db";
            written = true;
            ok = cdbio::db_open(path, db, error) && bench::write_variant(path, variant_path, error);
        }
        if (!ok || !cdbio::db_open(variant_path, variant, error)) {
            std::fprintf(stderr, "dbprint_bench: %s\n", error.c_str());
            std::exit(1);
        }
    }
    ~Sample() {
        if (written) std::remove(variant_path.c_str());
    }
};

// The database pair of the running benchmark's argument.
int current = 0;
const char* const kNames[] = {"sample", "bench.db"};

Sample& sample() {
    static Sample pairs[] = {Sample(0), Sample(1)};
    return pairs[current];
}

// The size of a report, measured once by writing it to a file.
int64_t report_size(int (*write)(const char*)) {
    std::string out = "/tmp/dbprint-bench-size-" + std::to_string(getpid()) + ".txt";
    write(out.c_str());
    struct stat st {};
    int64_t size = ::stat(out.c_str(), &st) == 0 ? st.st_size : 0;
    std::remove(out.c_str());
    return size;
}

void BM_Open(benchmark::State& state) {
    current = static_cast<int>(state.range(0));
    state.SetLabel(kNames[current]);
    const std::string& path = sample().path;
    for (auto _ : state) {
        uint32_t h = 0;
        std::string error;
        if (!cdbio::db_open(path, h, error)) state.SkipWithError(error.c_str());
        cdbio::db_close(h);
    }
}
BENCHMARK(BM_Open)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

template <int Mode>
int print_sample(const char* out) {
    return PrintVOD(Mode, sample().db, out);
}

template <int Mode>
int delta_sample(const char* out) {
    return PrintDeltaVOD(Mode, sample().db, sample().variant, sample().path.c_str(), sample().variant_path.c_str(),
                         out);
}

template <int Mode>
int self_delta_sample(const char* out) {
    return PrintDeltaVOD(Mode, sample().db, sample().db, sample().path.c_str(), sample().path.c_str(), out);
}

void run(benchmark::State& state, int (*write)(const char*), bool counts_printout) {
    current = static_cast<int>(state.range(0));
    state.SetLabel(kNames[current]);
    const int64_t size = report_size(write);
    for (auto _ : state) {
        if (write("/dev/null") != 1) state.SkipWithError("the call returned 0");
    }
    state.counters["report_bytes"] = static_cast<double>(size);
    // A delta is measured against the bytes of one full printout.
    if (counts_printout) state.SetBytesProcessed(state.iterations() * size);
}

void BM_PrintFull(benchmark::State& s) { run(s, print_sample<0>, true); }
void BM_PrintShort(benchmark::State& s) { run(s, print_sample<1>, true); }
void BM_DeltaFull(benchmark::State& s) { run(s, delta_sample<0>, false); }
void BM_DeltaShort(benchmark::State& s) { run(s, delta_sample<1>, false); }
void BM_DeltaSelfFull(benchmark::State& s) { run(s, self_delta_sample<0>, false); }
BENCHMARK(BM_PrintFull)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PrintShort)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DeltaFull)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DeltaShort)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DeltaSelfFull)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
