// Benchmarks on the fully populated sample database: opening it, the full
// and the short printout, and deltas against a slightly changed copy. The
// reports go to /dev/null; bytes/s counts report bytes.
#include <benchmark/benchmark.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "bench/variant.h"
#include "cdbio/cdbio.h"
#include "dbprint.h"

namespace {

struct Sample {
    std::string path = DBPRINT_SAMPLE_DB;
    std::string variant_path;
    uint32_t db = 0, variant = 0;

    Sample() {
        if (const char* p = std::getenv("DBPRINT_BENCH_DB")) path = p;
        variant_path = "/tmp/dbprint-bench-variant-" + std::to_string(getpid()) + ".db";
        std::string error;
        if (!cdbio::db_open(path, db, error) || !bench::write_variant(path, variant_path, error) ||
            !cdbio::db_open(variant_path, variant, error)) {
            std::fprintf(stderr, "dbprint_bench: %s\n", error.c_str());
            std::exit(1);
        }
    }
    ~Sample() { std::remove(variant_path.c_str()); }
};

Sample& sample() {
    static Sample s;
    return s;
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
    const std::string& path = sample().path;
    for (auto _ : state) {
        uint32_t h = 0;
        std::string error;
        if (!cdbio::db_open(path, h, error)) state.SkipWithError(error.c_str());
        cdbio::db_close(h);
    }
}
BENCHMARK(BM_Open)->Unit(benchmark::kMillisecond);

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
BENCHMARK(BM_PrintFull)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PrintShort)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DeltaFull)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DeltaShort)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DeltaSelfFull)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
