// Calls of the entry points from several threads at once run one after the
// other: every report equals the one the same call writes alone.
#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <latch>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "dbprint.h"
#include "support/testdb.h"

namespace {

using testsupport::TestDb;

// Databases that differ in language, section 0's date and time, country
// code, boards and ports, so that a report built from the wrong one shows.
cdbio::DbBuilder variant(uint16_t k) {
    cdbio::DbBuilder b;
    std::vector<uint8_t> language(68, 0);
    language[0] = static_cast<uint8_t>(k % 3 == 2 ? 3 : k % 3);
    b.bytes(10, 0, kNoIndex, language, 1);
    b.words(11, kNoIndex, kNoIndex, {static_cast<uint16_t>(1 + k), 2, 24}, 3);
    b.words(15, kNoIndex, kNoIndex, {0, static_cast<uint16_t>(8 + k), 30, 0}, 4);
    b.setting("country_code", 40 + k);
    for (uint8_t slot = 1; slot <= 1 + k; ++slot) {
        b.words(424, slot, kNoIndex, {9});
        for (uint8_t pos = 0; pos < 8; ++pos) b.port_map(slot, pos, 0, 1, static_cast<uint16_t>(500 + slot * 8 + pos));
    }
    for (uint16_t e = 0; e < 4 + k; ++e) {
        b.words(55, e, kNoIndex, {'A', static_cast<uint16_t>('a' + k), static_cast<uint16_t>('0' + e % 10)});
    }
    b.words(577, 3, kNoIndex, {static_cast<uint16_t>(k % 2)});
    return b;
}

struct Job {
    std::function<int(const char*)> run;
    std::string expected;
};

TEST(Threads, OverlappingCallsGiveTheReportsOfSequentialCalls) {
    constexpr uint16_t kDatabases = 4;
    std::vector<std::unique_ptr<TestDb>> dbs;
    for (uint16_t k = 0; k < kDatabases; ++k) dbs.push_back(std::make_unique<TestDb>(variant(k)));

    std::vector<Job> jobs;
    for (uint16_t k = 0; k < kDatabases; ++k) {
        const uint32_t h = dbs[k]->handle();
        for (int mode : {0, 1}) jobs.push_back({[=](const char* out) { return PrintVOD(mode, h, out); }, ""});
        const TestDb& next = *dbs[(k + 1) % kDatabases];
        const std::string first_path = dbs[k]->path(), second_path = next.path();
        const uint32_t other = next.handle();
        for (int mode : {0, 1}) {
            jobs.push_back({[=](const char* out) {
                                return PrintDeltaVOD(mode, h, other, first_path.c_str(), second_path.c_str(), out);
                            },
                            ""});
        }
    }
    // Alone, one after the other.
    for (Job& job : jobs) {
        const std::string out = testsupport::temp_path("alone.txt");
        ASSERT_EQ(job.run(out.c_str()), 1);
        job.expected = testsupport::read_file(out);
        ASSERT_FALSE(job.expected.empty());
    }
    // The reports of different databases differ, so a mix-up would show.
    EXPECT_NE(jobs[0].expected, jobs[4].expected);
    EXPECT_NE(jobs[2].expected, jobs[6].expected);

    // Every job on its own thread, all released at once, a few rounds each.
    constexpr int kRounds = 3;
    std::latch start(static_cast<std::ptrdiff_t>(jobs.size()));
    std::vector<std::string> outs(jobs.size());
    for (size_t i = 0; i < jobs.size(); ++i) outs[i] = testsupport::temp_path("thread-" + std::to_string(i) + ".txt");
    std::vector<std::vector<std::string>> got(jobs.size());
    std::atomic<int> failed_calls{0};
    std::vector<std::thread> threads;
    for (size_t i = 0; i < jobs.size(); ++i) {
        threads.emplace_back([&, i] {
            start.arrive_and_wait();
            for (int r = 0; r < kRounds; ++r) {
                if (jobs[i].run(outs[i].c_str()) != 1) ++failed_calls;
                got[i].push_back(testsupport::read_file(outs[i]));
            }
        });
    }
    for (std::thread& t : threads) t.join();

    EXPECT_EQ(failed_calls.load(), 0);
    for (size_t i = 0; i < jobs.size(); ++i) {
        for (int r = 0; r < kRounds; ++r) EXPECT_EQ(got[i][r], jobs[i].expected) << "job " << i << ", round " << r;
    }
}

}  // namespace
