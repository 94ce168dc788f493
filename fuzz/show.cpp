/*
 * Replays input files named on the command line and prints the average milliseconds that each
 * stage of a run takes. A file is decoded, written, opened, printed full, short and full again,
 * then compared twice, with the reports left unchecked. Inputs that print the whole lists are
 * summed as one total each, so that their long reports do not blend into the stage averages of the
 * scoped ones.
 */
#include <chrono>
#include <cstdio>
#include <string>
#include "cdbio/lib/databases.h"
#include "fuzz/support.h"
using clk = std::chrono::steady_clock;
static double ms(clk::time_point a, clk::time_point b) {
    return std::chrono::duration<double, std::milli>(b - a).count();
}
int main(int argc, char** argv) {
    // Builds the key universe before any clock starts; decode would otherwise compute it on first
    // use and charge that to the first input.
    fuzz::key_universe();
    double t[6] = {0};
    double tw = 0;
    int whole = 0;
    for (int i = 1; i < argc; ++i) {
        std::string input = fuzz::read_file(argv[i]);
        auto* p = reinterpret_cast<const uint8_t*>(input.data());
        auto t0 = clk::now();
        fuzz::Scope sc;
        fuzz::Databases d = fuzz::decode(p, input.size(), &sc);
        whole += sc.whole;
        auto t1 = clk::now();
        const std::string f = fuzz::scratch_path("a.db"), s = fuzz::scratch_path("b.db");
        if (!d.first.write(f) || !d.second.write(s)) continue;
        auto t2 = clk::now();
        std::string e;
        uint32_t a = 0, b = 0;
        cdbio::db_open(f, a, e);
        cdbio::db_open(s, b, e);
        auto t3 = clk::now();
        fuzz::print(0, a, nullptr, &sc);
        fuzz::print(1, a, nullptr, &sc);
        fuzz::print(0, a, nullptr, &sc);
        auto t4 = clk::now();
        fuzz::print_delta(d.full_delta ? 0 : 1, a, b, f, s, nullptr, &sc);
        fuzz::print_delta(1, a, a, f, f, nullptr, &sc);
        auto t5 = clk::now();
        cdbio::db_close(a);
        cdbio::db_close(b);
        auto t6 = clk::now();
        if (sc.whole) {
            tw += ms(t0, t6);
            continue;
        }
        t[0] += ms(t0, t1);
        t[1] += ms(t1, t2);
        t[2] += ms(t2, t3);
        t[3] += ms(t3, t4);
        t[4] += ms(t4, t5);
        (void)t6;
    }
    int n = argc - 1 - whole;
    std::printf("whole: %.2f ms each\n", whole ? tw / whole : 0.0);
    std::printf(
        "n=%d whole=%d per input ms: decode+scope %.2f write %.2f open %.2f prints %.2f deltas %.2f (decode alone %.2f)\n",
        n, whole, t[0] / n, t[1] / n, t[2] / n, t[3] / n, t[4] / n, t[5] / n);
}
