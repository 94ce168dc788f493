// The dbprint command line, run as a user would: the built binary with
// fixture files, checking exit statuses, messages and outputs.
#include <fcntl.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "cdbio/builder.h"
#include "cdbio/cdbio.h"
#include "cdbio/json_form.h"
#include "support/testdb.h"

namespace {

namespace fs = std::filesystem;
using testsupport::read_file;
using testsupport::temp_path;
using testsupport::write_file;

std::string binary_dir() {
    const char* d = std::getenv("DBPRINT_BINARY_DIR");
    return d ? d : ".";
}

struct Result {
    int status = -1;
    std::string out, err;
};

// Runs dbprint with args (no shell), stdin from in_file when given.
Result dbprint(const std::vector<std::string>& args, const std::string& in_file = "") {
    static int n = 0;
    std::string out = temp_path("run" + std::to_string(++n) + ".out");
    std::string err = temp_path("run" + std::to_string(n) + ".err");
    std::string exe = binary_dir() + "/dbprint";
    pid_t pid = fork();
    if (pid == 0) {
        int fo = open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        int fe = open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        int fi = open(in_file.empty() ? "/dev/null" : in_file.c_str(), O_RDONLY);
        dup2(fo, 1);
        dup2(fe, 2);
        dup2(fi, 0);
        std::vector<char*> argv{exe.data()};
        std::vector<std::string> copy = args;
        for (std::string& a : copy) argv.push_back(a.data());
        argv.push_back(nullptr);
        execv(exe.c_str(), argv.data());
        _exit(127);
    }
    Result r;
    int st = 0;
    waitpid(pid, &st, 0);
    r.status = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
    r.out = read_file(out);
    r.err = read_file(err);
    return r;
}

bool contains(const std::string& s, const std::string& part) { return s.find(part) != std::string::npos; }

// A small database: language usa, entry 0 with call number 200 and a name.
// name is a file name in a fresh directory of its own, so that its base name
// stays as given.
std::string small_db(const std::string& name, const std::string& entry_name = "Reception") {
    cdbio::DbBuilder b;
    b.words(10, 0, kNoIndex, {1});
    b.words(56, 0, kNoIndex, {0x20, 0x0F});
    std::vector<uint16_t> w;
    for (unsigned char c : entry_name) w.push_back(c);
    w.push_back(0xFFFF);
    b.words(55, 0, kNoIndex, w);
    b.setting("country_code", 1);
    static int n = 0;
    std::string dir = temp_path("dbs" + std::to_string(++n));
    fs::create_directories(dir);
    std::string path = dir + "/" + name;
    std::string error;
    EXPECT_TRUE(b.write(path, &error)) << error;
    return path;
}

// The source tree: from the environment, else from this file's path.
std::string source_dir() {
    const char* d = std::getenv("DBPRINT_SOURCE_DIR");
    return d ? d : fs::path(__FILE__).parent_path().parent_path().string();
}

std::string sample_db() { return binary_dir() + "/sample/sample.db"; }

TEST(Cli, PrintWritesTheReportToAFileAndToAPipe) {
    std::string db = small_db("a.db");
    std::string file = temp_path("a.txt");
    Result r = dbprint({"print", "-o", file, db});
    ASSERT_EQ(r.status, 0) << r.err;
    std::string report = read_file(file);
    ASSERT_GE(report.size(), 2u);
    EXPECT_EQ(report.substr(0, 2), "\r\n");
    Result piped = dbprint({"print", db});  // standard output is a file, not a terminal: latin1
    EXPECT_EQ(piped.status, 0);
    EXPECT_EQ(piped.out, report);

    Result short_list = dbprint({"print", "--short", db});
    EXPECT_EQ(short_list.status, 0);
    EXPECT_LT(short_list.out.size(), report.size());
}

TEST(Cli, DatabasesThatCannotBeOpenedExitWith2) {
    std::string text = temp_path("notes.db");
    write_file(text, "these are not the databases you are looking for\n");
    std::string foreign = temp_path("foreign.db");
    {
        sqlite3* db = nullptr;
        ASSERT_EQ(sqlite3_open(foreign.c_str(), &db), SQLITE_OK);
        sqlite3_exec(db, "PRAGMA application_id = 1234; CREATE TABLE t(x);", nullptr, nullptr, nullptr);
        sqlite3_close(db);
    }
    struct Case {
        std::string path;
        const char* reason;
    };
    const Case cases[] = {
        {temp_path("missing.db"), "No such file"},
        {text, "not an SQLite"},
        {foreign, "application id"},
    };
    for (const Case& c : cases) {
        for (const char* cmd : {"print", "export"}) {
            Result r = dbprint({cmd, c.path});
            EXPECT_EQ(r.status, 2) << cmd << " " << c.path;
            EXPECT_TRUE(contains(r.err, c.path)) << r.err;
            EXPECT_TRUE(contains(r.err, c.reason)) << r.err;
            EXPECT_TRUE(r.out.empty());
        }
    }
}

TEST(Cli, AReportThatCannotBeWrittenExitsWith1) {
    std::string db = small_db("b.db");
    Result r = dbprint({"print", "-o", temp_path("no/such/dir/r.txt"), db});
    EXPECT_EQ(r.status, 1);
    EXPECT_TRUE(contains(r.err, "cannot write the report")) << r.err;
    EXPECT_TRUE(contains(r.err, "No such file or directory")) << r.err;
    // A device that takes no data: the write fails after the open.
    Result full = dbprint({"print", "-o", "/dev/full", db});
    EXPECT_EQ(full.status, 1) << full.err;
    Result utf8 = dbprint({"print", "--encoding", "utf-8", "-o", "/dev/full", db});
    EXPECT_EQ(utf8.status, 1) << utf8.err;
}

TEST(Cli, MisuseIsRefusedWithStatus2) {
    std::string db = small_db("c.db");
    struct Case {
        std::vector<std::string> args;
        const char* message;
    };
    const Case cases[] = {
        {{}, "subcommand is required"},
        {{"frobnicate"}, "unknown command"},
        {{"print"}, "DB is required"},
        {{"print", db, db}, "print takes one database"},
        {{"print", "-j", "2", db}, "-j works only with --out-dir"},
        {{"print", "-o", "x.txt", "--out-dir", "d", db}, "exclude each other"},
        {{"print", "--encoding", "ebcdic", db}, "ebcdic"},
        {{"print", "--bogus", db}, "--bogus"},
        {{"delta", db}, "delta takes two databases"},
        {{"delta", "--list", "pairs.txt", db, db}, "--list works only with --out-dir"},
        {{"delta", "--out-dir", temp_path("dd"), "nopair"}, "'nopair' is not a pair OLD=NEW"},
        {{"delta", "--out-dir", temp_path("dd")}, "no pairs"},
        {{"import", db}, "--output is required"},
        {{"export"}, "DB is required"},
    };
    for (const Case& c : cases) {
        Result r = dbprint(c.args);
        std::string line;
        for (const auto& a : c.args) line += a + " ";
        EXPECT_EQ(r.status, 2) << line;
        EXPECT_TRUE(contains(r.err, c.message)) << line << "\n" << r.err;
    }
}

TEST(Cli, EveryCommandHasHelpWithExamples) {
    for (const char* cmd : {"print", "delta", "export", "import"}) {
        Result r = dbprint({cmd, "--help"});
        EXPECT_EQ(r.status, 0) << cmd;
        EXPECT_TRUE(contains(r.out, "Examples:")) << cmd;
        EXPECT_TRUE(contains(r.out, std::string("dbprint ") + cmd)) << cmd;
    }
    Result top = dbprint({"--help"});
    EXPECT_EQ(top.status, 0);
    EXPECT_TRUE(contains(top.out, "Exit status"));
}

TEST(Cli, ImportRefusesBadJsonWithLineAndField) {
    std::string bad = temp_path("bad.json");
    write_file(bad, "{\n  \"records\": [\n    {\"item\": 56, \"index1\": 70000, \"dial\": \"200\"}\n  ]\n}\n");
    std::string out = temp_path("bad.db");
    Result r = dbprint({"import", bad, "-o", out});
    EXPECT_EQ(r.status, 2);
    EXPECT_TRUE(contains(r.err, bad + ": line 3: records[0].index1: value 70000 out of range")) << r.err;
    EXPECT_FALSE(fs::exists(out));

    write_file(bad, "{\n  \"records\": [\n    {\"item\": 56 \"index1\": 7}\n  ]\n}\n");
    r = dbprint({"import", bad, "-o", out});
    EXPECT_EQ(r.status, 2);
    EXPECT_TRUE(contains(r.err, bad + ": line 3: records[0]: syntax error")) << r.err;
}

void expect_same_database(const std::string& a, const std::string& b) {
    cdbio::DbBuilder x, y;
    std::string error;
    ASSERT_TRUE(cdbio::db_load(a, x, error)) << error;
    ASSERT_TRUE(cdbio::db_load(b, y, error)) << error;
    EXPECT_EQ(cdbio::to_json(x), cdbio::to_json(y));
    ASSERT_EQ(x.records.size(), y.records.size());
    for (auto i = x.records.begin(), j = y.records.begin(); i != x.records.end(); ++i, ++j) {
        ASSERT_EQ(i->first, j->first);
        ASSERT_EQ(i->second.count, j->second.count);
        ASSERT_EQ(i->second.data, j->second.data);
    }
    EXPECT_EQ(x.settings, y.settings);
    EXPECT_EQ(x.devices, y.devices);
    EXPECT_EQ(x.port_maps, y.port_maps);
    EXPECT_EQ(x.phy_ports, y.phy_ports);
}

TEST(Cli, ExportAndImportRoundTripTheSample) {
    ASSERT_TRUE(fs::exists(sample_db())) << "build the target sample_db";
    std::string json = temp_path("sample.json");
    Result e = dbprint({"export", sample_db(), "-o", json});
    ASSERT_EQ(e.status, 0) << e.err;
    // The export of the sample is its committed source, byte for byte.
    EXPECT_EQ(read_file(json), read_file(source_dir() + "/sample/sample.json"));

    std::string back = temp_path("back.db");
    Result i = dbprint({"import", json, "-o", back});
    ASSERT_EQ(i.status, 0) << i.err;
    expect_same_database(sample_db(), back);

    // Through standard input and output as well.
    Result to_stdout = dbprint({"export", back});
    EXPECT_EQ(to_stdout.out, read_file(json));
    std::string again = temp_path("again.db");
    Result from_stdin = dbprint({"import", "-", "-o", again}, json);
    ASSERT_EQ(from_stdin.status, 0) << from_stdin.err;
    expect_same_database(sample_db(), again);

    // The sample prints, and its report names the boards it holds.
    Result p = dbprint({"print", sample_db()});
    EXPECT_EQ(p.status, 0) << p.err;
    EXPECT_GT(p.out.size(), 100000u);
}

TEST(Cli, ExportAndImportRoundTripGeneratedDatabases) {
    for (int seed = 0; seed < 3; ++seed) {
        cdbio::DbBuilder b;
        for (uint16_t i = 0; i < 300; ++i) {
            std::vector<uint8_t> data;
            for (int k = 0; k < (i * 7 + seed) % 23; ++k) data.push_back(static_cast<uint8_t>(i * 31 + k * seed));
            b.bytes(static_cast<uint16_t>(i % 2 ? 56 : 55 + i), i, static_cast<uint16_t>(seed), data,
                    static_cast<uint8_t>(1 + (i * 13) % 255));
        }
        b.setting("country_code", -seed);
        b.device(static_cast<uint16_t>(seed), 254);
        b.port_map(1, 2, 3, 4, 5);
        b.phy_port(255, 255, 65535);
        std::string db = temp_path("gen" + std::to_string(seed) + ".db");
        ASSERT_TRUE(b.write(db));
        std::string json = temp_path("gen" + std::to_string(seed) + ".json");
        std::string back = temp_path("gen" + std::to_string(seed) + "-back.db");
        ASSERT_EQ(dbprint({"export", db, "-o", json}).status, 0);
        Result r = dbprint({"import", json, "-o", back});
        ASSERT_EQ(r.status, 0) << r.err;
        expect_same_database(db, back);
    }
}

TEST(Cli, Utf8EncodingReencodesLatin1Bytes) {
    std::string db = small_db("cafe.db", "Caf\xE9");
    Result latin1 = dbprint({"print", db});
    Result utf8 = dbprint({"print", "--encoding", "utf-8", db});
    ASSERT_EQ(latin1.status, 0);
    ASSERT_EQ(utf8.status, 0);
    EXPECT_TRUE(contains(latin1.out, "Caf\xE9")) << "the name is printed in section 30";
    EXPECT_TRUE(contains(utf8.out, "Caf\xC3\xA9"));
    EXPECT_FALSE(contains(utf8.out, "Caf\xE9 "));
    EXPECT_EQ(utf8.out.size(), latin1.out.size() + 1);  // the report's only non-ASCII byte

    std::string file = temp_path("cafe.txt");
    ASSERT_EQ(dbprint({"print", "--encoding", "utf-8", "-o", file, db}).status, 0);
    EXPECT_EQ(read_file(file), utf8.out);
}

TEST(Cli, ABatchGoesOnPastABrokenDatabase) {
    std::string good1 = small_db("site1.db"), good2 = small_db("site2.db");
    std::string broken = fs::path(good1).parent_path() / "site3.db";
    write_file(broken, "garbage");
    std::string dir = temp_path("reports");
    Result r = dbprint({"print", "--out-dir", dir, "-j", "2", good1, broken, good2});
    EXPECT_EQ(r.status, 2);
    EXPECT_TRUE(contains(r.err, broken)) << r.err;
    EXPECT_TRUE(contains(r.err, "printed 2 of 3 databases")) << r.err;
    EXPECT_TRUE(contains(r.err, "1 failed")) << r.err;
    Result single = dbprint({"print", good1});
    EXPECT_EQ(read_file(dir + "/site1.txt"), single.out);
    EXPECT_EQ(read_file(dir + "/site2.txt"), single.out);
    EXPECT_FALSE(fs::exists(dir + "/site3.txt"));

    // All good: status 0. Two databases of the same base name are refused.
    Result ok = dbprint({"print", "--out-dir", dir, good1, good2});
    EXPECT_EQ(ok.status, 0) << ok.err;
    std::string twin = small_db("site1.db");
    Result clash = dbprint({"print", "--out-dir", dir, good1, twin});
    EXPECT_EQ(clash.status, 2);
    EXPECT_TRUE(contains(clash.err, "would both be written to")) << clash.err;
}

TEST(Cli, DeltaExitsLikeDiff) {
    std::string a = small_db("old.db"), b = small_db("new.db", "Front desk");
    std::string missing = temp_path("gone.db");
    Result same = dbprint({"delta", a, a});
    EXPECT_EQ(same.status, 0) << same.err;
    Result differ = dbprint({"delta", a, b});
    EXPECT_EQ(differ.status, 1) << differ.err;
    Result trouble = dbprint({"delta", a, missing});
    EXPECT_EQ(trouble.status, 2);
    EXPECT_TRUE(contains(trouble.err, missing));

    std::string dir = temp_path("deltas");
    std::string list = temp_path("pairs.txt");
    write_file(list, "# old=new\n" + a + "=" + a + "\n\n" + a + "\t" + missing + "\n");
    Result batch = dbprint({"delta", "--out-dir", dir, "--list", list, a + "=" + b});
    EXPECT_EQ(batch.status, 2);
    EXPECT_TRUE(contains(batch.err, "compared 3 pairs")) << batch.err;
    EXPECT_TRUE(contains(batch.err, "1 alike, 1 differ, 1 failed")) << batch.err;
    EXPECT_TRUE(fs::exists(dir + "/old.txt"));
    EXPECT_TRUE(fs::exists(dir + "/old--new.txt"));
}

}  // namespace
