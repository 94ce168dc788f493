#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "dbprint.h"
#include "engine/dispatch.h"
#include "engine/sections.h"
#include "core/line.h"
#include "langstr/languages.h"
#include "print/print.h"
#include "support/testdb.h"

using testsupport::line_text;
using testsupport::print_report;
using testsupport::read_file;
using testsupport::temp_path;

namespace {

cdbio::DbBuilder small_db() {
    cdbio::DbBuilder b;
    b.words(10, 0, kNoIndex, {1});
    b.words(11, kNoIndex, kNoIndex, {5, 1, 99});
    b.words(15, kNoIndex, kNoIndex, {9, 5});
    b.words(21, 0, kNoIndex, {4});
    b.setting("country_code", 49);
    return b;
}

// A printout as its events give it: the lines in order, and the sections
// in the order they were announced.
struct Events {
    std::string text;
    std::vector<std::string> lines;
    std::vector<uint16_t> sections;
    std::vector<langstr::Charset> charsets;  // as told
    size_t sections_before_charset = 0;      // sections announced before the first
};

class Collect final : public PrintSink {
public:
    explicit Collect(Events& e) : e_(e) {}
    void charset(langstr::Charset set) override {
        if (e_.charsets.empty()) e_.sections_before_charset = e_.sections.size();
        e_.charsets.push_back(set);
    }
    void section(uint16_t id, const char*) override { e_.sections.push_back(id); }
    void line(uint16_t, uint16_t, const uint8_t* bytes, size_t len) override {
        e_.lines.emplace_back(reinterpret_cast<const char*>(bytes), len);
        e_.text += e_.lines.back();
    }

private:
    Events& e_;
};

Events events_of(uint32_t handle, int mode) {
    Events e;
    Collect sink(e);
    // A failed run is recorded without stopping, and the events gathered so far are still returned
    // to the caller.
    EXPECT_TRUE(print_events(mode, handle, sink));
    return e;
}

TEST(PrintVOD, ReportIsTheFirstLineThenEveryRow) {
    testsupport::TestDb db(small_db());
    for (int mode : {0, 1}) {
        std::string report = print_report(db.handle(), mode);
        const Events e = events_of(db.handle(), mode);
        EXPECT_EQ(report, e.text) << "mode " << mode;
        ASSERT_FALSE(e.lines.empty());
        EXPECT_EQ(e.lines[0].substr(0, 2), "\r\n") << "the first line opens with an empty line";
        for (const std::string& l : e.lines) {
            // Without this check, size() - 2 on a shorter line would wrap round, and substr would
            // throw instead of reporting a failure.
            ASSERT_GE(l.size(), 2u);
            EXPECT_EQ(l.substr(l.size() - 2), "\r\n") << l;
        }
        ASSERT_GE(report.size(), 2u);
        EXPECT_EQ(report.substr(0, 2), "\r\n");
        EXPECT_EQ(report.substr(report.size() - 2), "\r\n");
    }
}

// The printout tells the character set of its database's language once,
// before its first section: a language slot of each kind of set.
TEST(PrintVOD, ThePrintoutTellsItsCharacterSetFirst) {
    for (uint16_t slot : std::vector<uint16_t>{0, 17, 21, 40}) {
        cdbio::DbBuilder b = small_db();
        b.words(10, 0, kNoIndex, {slot});
        testsupport::TestDb db(b);
        const Events e = events_of(db.handle(), 0);
        ASSERT_EQ(e.charsets.size(), 1u) << "slot " << slot;
        EXPECT_EQ(e.sections_before_charset, 0u);
        EXPECT_EQ(e.charsets[0], langstr::slot_charset(slot)) << "slot " << slot;
    }
}

TEST(PrintVOD, StartReportBuildsTheFirstLineAndMovesToTheSecondEntry) {
    testsupport::TestDb db(small_db());
    db.select();
    prepare_run(0);
    clear_line();
    put_char('x');  // start_report clears the line first
    start_report();
    std::string first = line_text();
    EXPECT_EQ(first.substr(0, 2), "\r\n");
    // The cursor is checked before print_report is called below, because that call makes a run of
    // its own.
    EXPECT_EQ(cursor().entry, 1u);
    EXPECT_EQ(current_section(), 1);
    EXPECT_EQ(cursor().row, 0u);
    std::string report = print_report(db.handle(), 0);
    EXPECT_EQ(report.substr(0, first.size()), first);
}

TEST(PrintVOD, TwoRunsWriteIdenticalFiles) {
    testsupport::TestDb db(small_db());
    std::string a = print_report(db.handle(), 0);
    std::string b = print_report(db.handle(), 0);
    EXPECT_EQ(a, b);
    EXPECT_FALSE(a.empty());
}

// The modes alternate, so each run after the first follows one of the other mode; a list or cursor
// left over from it would make the second pair differ from the first.
TEST(PrintVOD, EachRunPrintsTheListOfItsOwnMode) {
    testsupport::TestDb db(small_db());
    std::string short1 = print_report(db.handle(), 1);
    std::string full1 = print_report(db.handle(), 0);
    std::string short2 = print_report(db.handle(), 1);
    std::string full2 = print_report(db.handle(), 0);
    EXPECT_EQ(short1, short2);
    EXPECT_EQ(full1, full2);
    EXPECT_LT(short1.size(), full1.size());
    // The sections follow the list of the mode, every one of them.
    EXPECT_EQ(events_of(db.handle(), 0).sections, std::vector<uint16_t>(full_list.begin(), full_list.end()));
    EXPECT_EQ(events_of(db.handle(), 1).sections, std::vector<uint16_t>(short_list.begin(), short_list.end()));
    EXPECT_EQ(full1, events_of(db.handle(), 0).text);
    EXPECT_EQ(short1, events_of(db.handle(), 1).text);
}

// On Linux /dev/full can be opened, but writing to it fails for lack of space. The error therefore
// comes while writing or flushing, not on opening, and must still reach the return value.
TEST(PrintVOD, WriteFailureReturnsZero) {
    testsupport::TestDb db(small_db());
    EXPECT_EQ(PrintVOD(0, db.handle(), "/dev/full"), 0);
    EXPECT_EQ(PrintVOD(1, db.handle(), "/dev/full"), 0);
    // The next run is not affected.
    auto path = temp_path("after_full.txt");
    EXPECT_EQ(PrintVOD(1, db.handle(), path.c_str()), 1);
    EXPECT_EQ(read_file(path), events_of(db.handle(), 1).text);
}

TEST(PrintVOD, OutputInAMissingDirectoryReturnsZero) {
    testsupport::TestDb db(small_db());
    auto dir = temp_path("no_such_dir");
    auto path = dir + "/report.txt";
    EXPECT_EQ(PrintVOD(0, db.handle(), path.c_str()), 0);
    EXPECT_FALSE(std::filesystem::exists(path));
    EXPECT_FALSE(std::filesystem::exists(dir));
}

// The database's own file, by any name, or a file SQLite keeps beside it,
// is never the report: both entry points return 0 and touch no file.
TEST(PrintVOD, TheDatabasesOwnFileIsRefused) {
    testsupport::TestDb db(small_db());
    testsupport::TestDb other(small_db());
    const std::string file = db.path(), before = read_file(file);
    const std::string link = temp_path("own-link.db");
    std::filesystem::create_symlink(file, link);
    const std::string hard = temp_path("own-hard.db");
    std::filesystem::create_hard_link(file, hard);
    // The same file is reached by its path, a symbolic link and a hard link, so comparing names
    // would not be enough. The side files do not exist yet and can only be recognised by name,
    // including one formed from the link's name.
    for (const std::string& out : {file, link, hard, file + "-wal", file + "-journal", link + "-shm"}) {
        EXPECT_EQ(PrintVOD(0, db.handle(), out.c_str()), 0) << out;
        // The database is the second of the two here and the first in the next call, as either one
        // may own the output file. The next call also passes no name for the other database.
        EXPECT_EQ(PrintDeltaVOD(0, other.handle(), db.handle(), other.path().c_str(), file.c_str(), out.c_str()), 0)
            << out;
        EXPECT_EQ(PrintDeltaVOD(0, db.handle(), other.handle(), file.c_str(), nullptr, out.c_str()), 0) << out;
    }
    EXPECT_EQ(read_file(file), before);
    for (const char* suffix : {"-wal", "-journal", "-shm"}) EXPECT_FALSE(std::filesystem::exists(file + suffix));
    // Another database's file is an ordinary output.
    const std::string report = temp_path("own-other.txt");
    EXPECT_EQ(PrintVOD(0, db.handle(), report.c_str()), 1);
}

// The files beside the database are known by their suffix in any case, and
// those that exist by the file itself, whatever name leads to it.
TEST(PrintVOD, FilesBesideTheDatabaseByAnyName) {
    testsupport::TestDb db(small_db());
    const std::string file = db.path();
    const std::string journal = file + "-journal";
    testsupport::write_file(journal, "journal");
    const std::string other_name = temp_path("beside-link.txt");
    std::filesystem::create_hard_link(journal, other_name);
    for (const std::string& out : {file + "-WAL", file + "-Journal", file + "-sHm", other_name}) {
        EXPECT_EQ(PrintVOD(0, db.handle(), out.c_str()), 0) << out;
        EXPECT_EQ(PrintDeltaVOD(0, db.handle(), db.handle(), file.c_str(), nullptr, out.c_str()), 0) << out;
    }
    EXPECT_EQ(read_file(journal), "journal");
    for (const char* suffix : {"-WAL", "-sHm"}) EXPECT_FALSE(std::filesystem::exists(file + suffix));
    std::filesystem::remove(other_name);
    std::filesystem::remove(journal);
    // A name that only ends like them is an ordinary output.
    const std::string report = temp_path("report-wal");
    EXPECT_EQ(PrintVOD(0, db.handle(), report.c_str()), 1);
}

// A write that fails (here at a file size limit) ends the run with 0; the
// file keeps the report's bytes written before the failure, and what it
// held before is gone.
TEST(PrintVOD, FailedWriteLeavesTheBeginningOfTheReport) {
    testsupport::TestDb db(small_db()), empty(cdbio::DbBuilder{});
    // The print fails past its first block of the buffer, the delta (a few
    // pieces written straight) within its title and lines.
    struct Case {
        const char* what;
        bool delta;
        rlim_t limit;
    };
    for (const Case c : {Case{"print", false, 40000}, Case{"delta", true, 8000}}) {
        const std::string out = temp_path("cut.txt");
        testsupport::write_file(out, "the earlier report\r\n");
        const std::string full = temp_path("whole.txt");
        if (c.delta) {
            ASSERT_EQ(
                PrintDeltaVOD(0, empty.handle(), db.handle(), empty.path().c_str(), db.path().c_str(), full.c_str()),
                1);
        } else {
            ASSERT_EQ(PrintVOD(0, db.handle(), full.c_str()), 1);
        }
        const std::string expected = read_file(full);
        ASSERT_GT(expected.size(), c.limit) << c.what;
        const pid_t pid = fork();
        if (pid == 0) {
            signal(SIGXFSZ, SIG_IGN);
            const rlimit r{c.limit, c.limit};
            if (setrlimit(RLIMIT_FSIZE, &r) != 0) _exit(100);
            int result = 0;
            if (c.delta) {
                result =
                    PrintDeltaVOD(0, empty.handle(), db.handle(), empty.path().c_str(), db.path().c_str(), out.c_str());
            } else {
                result = PrintVOD(0, db.handle(), out.c_str());
            }
            _exit(result);
        }
        int status = 0;
        ASSERT_EQ(waitpid(pid, &status, 0), pid);
        ASSERT_TRUE(WIFEXITED(status));
        EXPECT_EQ(WEXITSTATUS(status), 0) << c.what;
        const std::string left = read_file(out);
        EXPECT_EQ(left.size(), c.limit) << c.what;
        EXPECT_EQ(left, expected.substr(0, left.size())) << c.what;
    }
}

// Runs f as an ordinary user when the tests run as root, who could write
// to a read-only file; returns f's result.
int run_unprivileged(int (*f)(uint32_t, const char*), uint32_t handle, const char* path) {
    if (geteuid() != 0) return f(handle, path);
    pid_t pid = fork();
    if (pid == 0) {
        // The group goes first: once the user id is given up, the process may no longer change its
        // group. Status 100 marks a failure here, so it cannot be mistaken for a result of 0 or 1.
        if (setgid(65534) != 0 || setuid(65534) != 0) _exit(100);
        // _exit ends the child without running the parent's exit handlers or flushing its copied
        // stdio buffers, which would repeat test output. f's result travels as the exit status, so
        // only values from 0 to 255 survive.
        _exit(f(handle, path));
    }
    int status = 0;
    waitpid(pid, &status, 0);
    // 101 stands for a child that did not exit normally, for example one killed by a signal.
    return WIFEXITED(status) ? WEXITSTATUS(status) : 101;
}

TEST(PrintVOD, ReadOnlyOutputReturnsZeroAndStaysUnchanged) {
    testsupport::TestDb db(small_db());
    // A directory that others may enter, holding a read-only file.
    std::string dir = temp_path("ro");
    std::filesystem::create_directory(dir);
    chmod(dir.c_str(), 0755);
    // The unprivileged child must also be able to pass through the parent directory; otherwise the
    // open would fail for that reason and not because of the file's mode.
    chmod(std::filesystem::path(dir).parent_path().c_str(), 0755);
    std::string path = dir + "/report.txt";
    testsupport::write_file(path, "keep me");
    chmod(path.c_str(), 0444);
    // The lambda captures nothing, so it converts to the plain function pointer that the helper
    // takes; handle and path go in as arguments.
    int r = run_unprivileged([](uint32_t h, const char* p) { return PrintVOD(0, h, p); }, db.handle(), path.c_str());
    EXPECT_EQ(r, 0);
    EXPECT_EQ(read_file(path), "keep me");
}

}  // namespace
