// The tool's outputs and its batch runner in the test's own process, where
// a test can act at the moment that matters: when a temporary has just been
// created, when a worker has just renamed its output.
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "cli/batch_progress.h"
#include "cli/batch.h"
#include "cli/jobs.h"
#include "cli/output_file.h"
#include "cli/output_primitives.h"
#include "support/testdb.h"

namespace {

namespace fs = std::filesystem;
using testsupport::read_file;
using testsupport::temp_path;
using testsupport::write_file;

unsigned mode_of(const std::string& path) {
    struct stat st {};
    lstat(path.c_str(), &st);
    return st.st_mode & 07777;
}

std::vector<std::string> temporaries(const std::string& dir) {
    std::vector<std::string> found;
    for (const auto& e : fs::directory_iterator(dir)) {
        const std::string name = e.path().filename().string();
        if (name.rfind(".dbprint-", 0) == 0) found.push_back(name);
    }
    return found;
}

// What someone who writes in the output's folder puts in the temporary's
// place the moment it is created.
std::string g_victim;
bool g_hard = false;
void swap_in_link(const std::string& temp) {
    unlink(temp.c_str());
    if (g_hard) {
        EXPECT_EQ(link(g_victim.c_str(), temp.c_str()), 0);
    } else {
        EXPECT_EQ(symlink(g_victim.c_str(), temp.c_str()), 0);
    }
}

// The report goes into the file the tool created, never into one that a
// link put in its place names; that file keeps its bytes and its mode, the
// target stays as it was, and the run fails instead of reporting success.
TEST(Outputs, ALinkSwappedInForTheTemporaryIsNotFollowed) {
    for (const bool hard : {false, true}) {
        const std::string dir = temp_path(hard ? "swapped-hard" : "swapped-symbolic");
        fs::create_directories(dir);
        const std::string target = dir + "/report.txt";
        g_victim = dir + "/victim";
        g_hard = hard;
        write_file(g_victim, "the victim's own\n");
        chmod(g_victim.c_str(), 0600);
        write_file(target, "the earlier report\n");
        chmod(target.c_str(), 0644);

        cli::sys::after_create = swap_in_link;
        cli::OutputFile out;
        std::string error;
        ASSERT_TRUE(out.open(target, {}, error)) << error;
        cli::sys::after_create = nullptr;
        const bool written = out.write("the new report\n", error) && out.commit(error);
        EXPECT_FALSE(written) << (hard ? "hard" : "symbolic");
        EXPECT_NE(error.find("replaced"), std::string::npos) << error;
        EXPECT_EQ(read_file(g_victim), "the victim's own\n");
        EXPECT_EQ(mode_of(g_victim), 0600u);
        EXPECT_EQ(read_file(target), "the earlier report\n");
        EXPECT_EQ(mode_of(target), 0644u);
        struct stat st {};
        ASSERT_EQ(lstat(target.c_str(), &st), 0);
        EXPECT_TRUE(S_ISREG(st.st_mode));
    }
    // Unhindered, the same output replaces its target.
    const std::string dir = temp_path("unhindered");
    fs::create_directories(dir);
    const std::string target = dir + "/report.txt";
    write_file(target, "the earlier report\n");
    chmod(target.c_str(), 0604);
    cli::OutputFile out;
    std::string error;
    ASSERT_TRUE(out.open(target, {}, error)) << error;
    ASSERT_TRUE(out.write("the new report\n", error) && out.commit(error)) << error;
    EXPECT_EQ(read_file(target), "the new report\n");
    EXPECT_EQ(mode_of(target), 0604u);
    EXPECT_TRUE(temporaries(dir).empty());
}

bool term_pending() {
    sigset_t pending;
    sigpending(&pending);
    return sigismember(&pending, SIGTERM) == 1;
}

// A task of a batch: writes its output, with the batch stopped (SIGTERM to
// the parent) after or before the rename, and waits for the stop to reach
// it (a worker not holding it off ends of it meanwhile).
int stopped_task(const std::string& out, bool stop_after_rename, std::string& message) {
    cli::OutputFile file;
    std::string error;
    if (!file.open(out, {}, error) || !file.write("the report\n", error)) {
        message = error;
        return cli::kNotWritten;
    }
    if (stop_after_rename && !file.commit(error)) {
        message = error;
        return cli::kNotWritten;
    }
    kill(getppid(), SIGTERM);
    for (int i = 0; i < 10000 && !term_pending(); ++i) usleep(1000);
    if (!stop_after_rename) message = "the stop did not end the worker";
    return stop_after_rename ? cli::kOk : cli::kBadInput;
}

// A worker that the stop finds between its rename and its report is
// counted as done; one that it finds before the rename leaves nothing.
TEST(Outputs, AStopCountsEveryWorkerThatRenamedItsOutput) {
    for (const bool after : {true, false}) {
        const std::string dir = temp_path(after ? "stop-after-rename" : "stop-before-rename");
        fs::create_directories(dir);
        const std::string out = dir + "/report.txt";
        const std::vector<cli::BatchTask> tasks{
            {"report", out, [&](std::string& message) { return stopped_task(out, after, message); }}};
        const cli::BatchResult r = cli::run_batch(tasks, 1, false);
        EXPECT_EQ(r.signal, SIGTERM);
        ASSERT_EQ(r.status.size(), 1u);
        EXPECT_EQ(r.status[0], after ? cli::kOk : cli::kBadInput) << (after ? "after" : "before") << " the rename";
        EXPECT_EQ(fs::exists(out), after);
        if (after) {
            EXPECT_EQ(read_file(out), "the report\n");
        }
        EXPECT_TRUE(temporaries(dir).empty());
    }
}

// A worker that dies (here of SIGKILL, which no handler sees) fails its
// task, and the temporary it left beside its output is removed.
TEST(Outputs, ADeadWorkerLeavesNothing) {
    const std::string dir = temp_path("dead-worker-in-process");
    fs::create_directories(dir);
    const std::string out = dir + "/report.txt";
    const std::vector<cli::BatchTask> tasks{{"report", out, [&](std::string& message) {
                                                 cli::OutputFile file;
                                                 std::string error;
                                                 if (!file.open(out, {}, error)) message = error;
                                                 if (temporaries(dir).size() == 1) raise(SIGKILL);
                                                 message = "no temporary to leave";
                                                 return cli::kOk;
                                             }}};
    const cli::BatchResult r = cli::run_batch(tasks, 1, false);
    EXPECT_EQ(r.signal, 0);
    ASSERT_EQ(r.status.size(), 1u);
    EXPECT_EQ(r.status[0], cli::kBadInput);
    EXPECT_FALSE(fs::exists(out));
    EXPECT_TRUE(temporaries(dir).empty());
}

// A worker runs task after task, each with its own status; one that dies
// fails its own task alone, and a new worker takes the tasks after it.
TEST(Outputs, AWorkerRunsTasksInTurnAndADeadOneFailsOnlyItsOwn) {
    const std::string dir = temp_path("tasks-in-turn");
    fs::create_directories(dir);
    const auto out = [&](int i) { return dir + "/report" + std::to_string(i) + ".txt"; };
    struct Case {
        bool dies;   // of SIGKILL, with its temporary written
        int status;  // the task's own, when it lives
    };
    const Case cases[] = {
        {false, cli::kOk}, {false, cli::kNotWritten}, {true, 0}, {false, cli::kOk}, {false, cli::kOk}};
    std::vector<cli::BatchTask> tasks;
    for (int i = 0; i < static_cast<int>(std::size(cases)); ++i) {
        tasks.push_back({"report", out(i), [&, i](std::string& message) {
                             cli::OutputFile file;
                             std::string error;
                             if (!file.open(out(i), {}, error) || !file.write(std::to_string(getpid()), error)) {
                                 message = error;
                                 return cli::kBadInput;
                             }
                             if (cases[i].dies) raise(SIGKILL);
                             if (!file.commit(error)) {
                                 message = error;
                                 return cli::kBadInput;
                             }
                             return cases[i].status;
                         }});
    }
    const cli::BatchResult r = cli::run_batch(tasks, 1, false);
    EXPECT_EQ(r.signal, 0);
    EXPECT_EQ(r.status, (std::vector<int>{cli::kOk, cli::kNotWritten, cli::kBadInput, cli::kOk, cli::kOk}));
    EXPECT_FALSE(fs::exists(out(2)));
    EXPECT_TRUE(temporaries(dir).empty());
    // One process before the death, another after it.
    EXPECT_EQ(read_file(out(0)), read_file(out(1)));
    EXPECT_EQ(read_file(out(3)), read_file(out(4)));
    EXPECT_NE(read_file(out(0)), read_file(out(3)));
}

}  // namespace

// The progress line fits the terminal in columns, not bytes: an East Asian
// wide letter takes two, a Latin one (two bytes of UTF-8) one.
TEST(Progress, LettersTakeTheirColumns) {
    struct Case {
        std::string label;
        size_t columns;  // of the terminal
        bool cut;        // the label is cut in the middle
    };
    std::string wide, latin;
    for (int i = 0; i < 40; ++i) wide += "\xE6\x97\xA5";  // 日
    for (int i = 0; i < 40; ++i) latin += "\xC3\xBC";     // ü
    const Case cases[] = {
        {wide, 80, true},    // 80 columns of label do not fit beside the bar
        {wide, 200, false},  // they do here
        {latin, 80, false},  // 40 columns fit
        {wide + ".db", 30, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.columns) + " " + c.label);
        const std::string line = cli::progress_line(3, 7, c.label, c.columns);
        EXPECT_LT(cli::shown_columns(line), c.columns);
        EXPECT_EQ(line.find(c.label) == std::string::npos, c.cut) << line;
    }
    EXPECT_EQ(cli::shown_columns(wide), 80u);
    EXPECT_EQ(cli::shown_columns(latin), 40u);
    EXPECT_EQ(cli::shown_columns("a\\x1bb"), 6u);
}
