// Shows what a structured fuzz input does, to turn a finding into a fixture:
//   fuzz_show INPUT OUT_DIR
// writes the two databases (first.db, second.db) and their reports (full.txt,
// short.txt, delta.txt) into OUT_DIR and prints the result of each check.
#include <cstdio>
#include <filesystem>
#include <string>

#include "cdbio/cdbio.h"
#include "fuzz/support.h"

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: fuzz_show INPUT OUT_DIR\n");
        return 2;
    }
    std::filesystem::path out = argv[2];
    std::filesystem::create_directories(out);
    std::string input = fuzz::read_file(argv[1]);
    fuzz::Databases d = fuzz::decode(reinterpret_cast<const uint8_t*>(input.data()), input.size());
    const std::string first = (out / "first.db").string(), second = (out / "second.db").string();
    uint32_t a = fuzz::open_built(d.first, first), b = fuzz::open_built(d.second, second);
    if (a == 0 || b == 0) {
        std::fprintf(stderr, "fuzz_show: the builder refuses the input: %s%s\n", d.first.error().c_str(),
                     d.second.error().c_str());
        return 1;
    }
    std::printf("records: %zu and %zu; full delta: %d\n", d.first.records.size(), d.second.records.size(),
                d.full_delta);
    struct Report {
        const char* name;
        std::string bytes;
        bool delta;
    };
    Report reports[] = {
        {"full.txt", fuzz::print(0, a), false},
        {"short.txt", fuzz::print(1, a), false},
        {"delta.txt", fuzz::print_delta(d.full_delta ? 0 : 1, a, b, first, second), true},
    };
    for (const Report& r : reports) {
        fuzz::write_file((out / r.name).string(), reinterpret_cast<const uint8_t*>(r.bytes.data()), r.bytes.size());
        fuzz::LineStats s;
        std::string why = fuzz::check_report(r.bytes, r.delta, &s);
        std::printf("%s: %zu bytes, %zu lines, longest %zu, %zu longer than %zu; %s\n", r.name, r.bytes.size(),
                    s.lines, s.longest, s.over_row_max, fuzz::kRowLineMax, why.empty() ? "form holds" : why.c_str());
    }
    cdbio::db_close(a);
    cdbio::db_close(b);
    return 0;
}
