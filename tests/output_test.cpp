#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <string>
#include <vector>

#include "core/line.h"
#include "core/output.h"
#include "core/run_state.h"
#include "support/testdb.h"

using testsupport::read_file;
using testsupport::temp_path;

namespace {

std::vector<uint8_t> pattern(size_t n, uint8_t seed) {
    std::vector<uint8_t> v(n);
    for (size_t i = 0; i < n; ++i) v[i] = static_cast<uint8_t>(seed + i * 7);
    return v;
}

// Appends n bytes of a pattern in chunks of at most 255, and returns them.
std::string fill(size_t n, uint8_t seed) {
    auto v = pattern(n, seed);
    for (size_t done = 0; done < n;) {
        size_t k = std::min<size_t>(255, n - done);
        append_bytes(v.data() + done, k);
        done += k;
    }
    return std::string(v.begin(), v.end());
}

void set_line(const std::string& s) {
    clear_line();
    put_chars(reinterpret_cast<const uint8_t*>(s.data()), s.size());
}

TEST(Output, CloseRightAfterOpenLeavesAnEmptyFile) {
    auto path = temp_path("empty.txt");
    testsupport::write_file(path, "old content");
    ASSERT_TRUE(open_output(path.c_str()));
    EXPECT_TRUE(run().out.is_open());
    EXPECT_EQ(run().out.pending(), 0u);
    EXPECT_TRUE(close_output());
    EXPECT_FALSE(run().out.is_open());
    EXPECT_TRUE(std::filesystem::exists(path));
    EXPECT_EQ(read_file(path), "");
}

TEST(Output, AppendLineOfLengthZeroCopiesNothing) {
    auto path = temp_path("zero.txt");
    ASSERT_TRUE(open_output(path.c_str()));
    std::string all = fill(kOutBufSize - 1, 1);
    clear_line();
    append_line();  // 32767 + 0 stays below the buffer's size: no flush
    EXPECT_EQ(run().out.pending(), kOutBufSize - 1);
    EXPECT_TRUE(close_output());
    EXPECT_EQ(read_file(path), all);
}

struct Boundary {
    size_t waiting;  // bytes in the buffer before the append
    size_t line;     // length of the appended line
    uint32_t after;  // out count afterwards
};

// A block is written first when out count + n reaches 32768.
constexpr Boundary kBoundaries[] = {
    {kOutBufSize - 5, 4, kOutBufSize - 1},  // sum 32767: nothing written yet
    {kOutBufSize - 5, 5, 5},                // sum 32768: waiting bytes written first
    {kOutBufSize - 5, 6, 6},
    {kOutBufSize - 1, 1, 1},
    {0, 135, 135},
};

TEST(Output, AppendLineFlushesAtTheBufferBoundary) {
    for (const auto& c : kBoundaries) {
        auto path = temp_path("boundary.txt");
        ASSERT_TRUE(open_output(path.c_str()));
        std::string all = fill(c.waiting, 3);
        std::string line(c.line, 'L');
        set_line(line);
        append_line();
        EXPECT_EQ(run().out.pending(), c.after) << c.waiting << " + " << c.line;
        EXPECT_TRUE(close_output());
        EXPECT_EQ(read_file(path), all + line);
    }
}

TEST(Output, PutByteAtThirtyTwoThousandSevenHundredSixtySevenFlushesFirst) {
    auto path = temp_path("byte.txt");
    ASSERT_TRUE(open_output(path.c_str()));
    std::string all = fill(kOutBufSize - 1, 9);
    EXPECT_EQ(run().out.pending(), kOutBufSize - 1);
    append_byte('!');
    EXPECT_EQ(run().out.pending(), 1u);
    EXPECT_TRUE(close_output());
    EXPECT_EQ(read_file(path), all + "!");
}

TEST(Output, BytesKeepTheirOrderAcrossFlushesAndDirectWrites) {
    auto path = temp_path("order.txt");
    ASSERT_TRUE(open_output(path.c_str()));
    std::string expect = fill(100, 5);
    write_direct("DIRECT", 6);  // flushes the 100 waiting bytes first
    expect += "DIRECT";
    EXPECT_EQ(run().out.pending(), 0u);
    auto big = pattern(3 * kOutBufSize + 17, 11);  // larger than the buffer
    append_bytes(big.data(), big.size());
    expect.append(big.begin(), big.end());
    append_byte('\r');
    append_byte('\n');
    expect += "\r\n";
    flush_output();
    flush_output();  // nothing waits: writes nothing
    EXPECT_TRUE(output_ok());
    EXPECT_TRUE(close_output());
    EXPECT_EQ(read_file(path), expect);
}

// The report into a caller's string goes through the buffer as a file's
// does: the same bytes in the same order, behind what the string held.
TEST(Output, AReportIntoMemoryHoldsWhatTheFileHolds) {
    auto writes = [] {
        std::string expect = fill(kOutBufSize - 100, 2);  // lines near the buffer's end
        for (size_t n : {0, 1, 60, 135, 135, 135}) {
            const std::string line(n, static_cast<char>('a' + n % 26));
            set_line(line);
            append_line();
            expect += line;
        }
        write_direct("DIRECT", 6);
        expect += "DIRECT";
        auto big = pattern(2 * kOutBufSize + 3, 4);  // larger than the buffer
        append_bytes(big.data(), big.size());
        expect.append(big.begin(), big.end());
        append_byte('\n');
        return expect + "\n";
    };
    auto path = temp_path("memory_twin.txt");
    ASSERT_TRUE(open_output(path.c_str()));
    const std::string expect = writes();
    ASSERT_TRUE(close_output());
    ASSERT_EQ(read_file(path), expect);

    std::string memory = "held";
    ASSERT_TRUE(open_output_memory(&memory));
    EXPECT_EQ(writes(), expect);
    EXPECT_TRUE(close_output());
    EXPECT_EQ(memory, "held" + expect);
}

TEST(Output, FailedWritesAreReportedAtClose) {
    ASSERT_TRUE(open_output("/dev/full"));
    fill(1000, 1);
    EXPECT_TRUE(close_output() == false);

    // A failure of an earlier run does not stick to the next one.
    auto path = temp_path("after_full.txt");
    ASSERT_TRUE(open_output(path.c_str()));
    fill(10, 1);
    EXPECT_TRUE(close_output());

    ASSERT_TRUE(open_output("/dev/full"));
    fill(kOutBufSize + 10, 1);  // a whole block written before the close
    EXPECT_FALSE(close_output());
}

TEST(Output, OpenFailsInAMissingDirectory) {
    auto dir = temp_path("missing");
    auto path = dir + "/report.txt";
    EXPECT_FALSE(open_output(path.c_str()));
    EXPECT_FALSE(run().out.is_open());
    EXPECT_FALSE(std::filesystem::exists(dir));
    EXPECT_FALSE(open_output(nullptr));
    // Closing after a failed open is harmless.
    close_output();
    EXPECT_FALSE(run().out.is_open());
}

TEST(Output, BufferThatCannotBeHadTouchesNoFile) {
    auto path = temp_path("kept.txt");
    testsupport::write_file(path, "keep");
    fail_next_report_buffer();
    EXPECT_FALSE(open_output(path.c_str()));
    EXPECT_FALSE(run().out.is_open());
    EXPECT_EQ(read_file(path), "keep");
    // Appends to a report file that is not open write nothing and fail.
    append_byte('x');
    EXPECT_FALSE(output_ok());
}

TEST(Output, AReportFileClosesWhenItGoesOutOfScope) {
    auto path = temp_path("scoped.txt");
    {
        RunState state;
        ActiveRun active(state);
        ASSERT_TRUE(open_output(path.c_str()));
        append_bytes(reinterpret_cast<const uint8_t*>("abc"), 3);
    }
    EXPECT_FALSE(run().out.is_open());
    EXPECT_EQ(read_file(path), "abc");
}

}  // namespace
