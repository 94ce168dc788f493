// Calls of the entry points from several threads at once run one after the
// other: every report equals the one the same call writes alone. Databases
// open and close on any thread, also while prints run.
#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <functional>
#include <latch>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "cdbio/lib/databases.h"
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

uint32_t open_db(const std::string& path) {
    std::string error;
    uint32_t h = 0;
    if (!cdbio::db_open(path, h, error)) ADD_FAILURE() << error;
    return h;
}

// Each thread opens its own handles, prints with them and closes them, all
// at once: the registry grows and shrinks under the prints of the others.
TEST(Threads, OpenPrintAndCloseOnManyThreads) {
    constexpr uint16_t kDatabases = 3;
    std::vector<std::unique_ptr<TestDb>> dbs;
    std::vector<std::string> expected;
    for (uint16_t k = 0; k < kDatabases; ++k) {
        dbs.push_back(std::make_unique<TestDb>(variant(k)));
        expected.push_back(testsupport::print_report(dbs.back()->handle(), 1));
    }
    const size_t open_before = cdbio::db_open_count();

    constexpr int kThreads = 8, kRounds = 10, kHeld = 3;
    std::latch start(kThreads);
    std::atomic<int> wrong{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
            const std::string out = testsupport::temp_path("open-" + std::to_string(t) + ".txt");
            start.arrive_and_wait();
            for (int r = 0; r < kRounds; ++r) {
                uint32_t held[kHeld];
                for (int i = 0; i < kHeld; ++i) held[i] = open_db(dbs[(t + r + i) % kDatabases]->path());
                for (int i = 0; i < kHeld; ++i) {
                    if (PrintVOD(1, held[i], out.c_str()) != 1 ||
                        testsupport::read_file(out) != expected[(t + r + i) % kDatabases])
                        ++wrong;
                }
                for (uint32_t h : held) cdbio::db_close(h);
            }
        });
    }
    for (std::thread& t : threads) t.join();
    EXPECT_EQ(wrong.load(), 0);
    EXPECT_EQ(cdbio::db_open_count(), open_before);
}

// A close that comes while a print of that handle runs waits for it: the
// print either ran before the close and wrote the whole report, or found the
// handle closed and wrote nothing. Either way it never reads a freed image.
TEST(Threads, CloseDuringAPrintOfThatHandle) {
    TestDb db(variant(7));
    const std::string full = testsupport::print_report(db.handle(), 0);
    const std::string out = testsupport::temp_path("racing.txt");
    int printed = 0, refused = 0;
    for (int round = 0; round < 20; ++round) {
        std::filesystem::remove(out);
        const uint32_t h = open_db(db.path());
        std::latch start(2);
        int result = -1;
        std::thread print([&] {
            start.arrive_and_wait();
            result = PrintVOD(0, h, out.c_str());
        });
        start.arrive_and_wait();
        cdbio::db_close(h);
        print.join();
        if (result == 1) {
            ++printed;
            EXPECT_EQ(testsupport::read_file(out), full) << "round " << round;
        } else {
            ++refused;
            EXPECT_EQ(result, 0);
            EXPECT_FALSE(std::filesystem::exists(out)) << "round " << round;
        }
    }
    EXPECT_EQ(printed + refused, 20);
}

// A delta whose second database is closed while it runs.
TEST(Threads, CloseDuringADelta) {
    TestDb a(variant(1));
    const std::string first_path = a.path();
    const std::string out = testsupport::temp_path("racing-delta.txt");
    TestDb b(variant(2));
    const std::string second_path = b.path();
    ASSERT_EQ(PrintDeltaVOD(0, a.handle(), b.handle(), first_path.c_str(), second_path.c_str(), out.c_str()), 1);
    const std::string expected = testsupport::read_file(out);
    for (int round = 0; round < 20; ++round) {
        std::filesystem::remove(out);
        const uint32_t h = open_db(second_path);
        std::latch start(2);
        int result = -1;
        std::thread delta([&] {
            start.arrive_and_wait();
            result = PrintDeltaVOD(0, a.handle(), h, first_path.c_str(), second_path.c_str(), out.c_str());
        });
        start.arrive_and_wait();
        cdbio::db_close(h);
        delta.join();
        if (result == 1)
            EXPECT_EQ(testsupport::read_file(out), expected) << "round " << round;
        else
            EXPECT_FALSE(std::filesystem::exists(out)) << "round " << round;
    }
}

}  // namespace
