// The dbprint command line, run as a user would: the built binary with
// fixture files, checking exit statuses, messages and outputs.
#include <fcntl.h>
#include <pty.h>
#include <sqlite3.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "cdbio/tools/builder.h"
#include "cdbio/tools/load.h"
#include "cdbio/lib/databases.h"
#include "cdbio/tools/json_form.h"
#include "cdbio/tools/utf8.h"
#include "langstr/charset.h"
#include "langstr/langstr.h"
#include "support/testdb.h"
#include "langstr/utf8.h"

namespace {

namespace fs = std::filesystem;
using testsupport::read_file;
using testsupport::temp_path;
using testsupport::write_file;

std::string binary_dir() {
    const char* d = std::getenv("DBPRINT_BINARY_DIR");
    return fs::absolute(d ? d : ".").string();
}

struct Result {
    int status = -1;  // -1: ended by a signal, -2: killed after the timeout
    std::string out, err;
};

// How a run of dbprint is set up beyond its arguments.
struct RunSetup {
    std::string in_file;          // standard input (default /dev/null)
    rlim_t max_files = 0;         // RLIMIT_NOFILE, when given
    rlim_t max_file_size = 0;     // RLIMIT_FSIZE, when given (SIGXFSZ ignored)
    bool ignore_sigchld = false;  // as a careless caller might leave it
    int umask_bits = -1;          // the umask, when given
    int timeout_s = 120;          // a hang fails the test instead of the run
    std::string cwd;              // the working directory, when given
    int uid = -1;                 // the user to run as, when given (needs root)
    std::string append_to;        // standard output appended to this file (>> FILE), when given
    std::string append_err_to;    // standard error appended to this file (2>> FILE), when given
    bool keep_sigxfsz = false;    // with file_size: the limit's signal left as the shell leaves it
    rlim_t max_memory = 0;        // RLIMIT_AS, when given
    bool new_group = false;       // in a process group of its own
    std::string stdout_to;        // standard output opened on this file (/dev/full), when given
    bool stdout_closed = false;   // standard output closed

    RunSetup& input(const std::string& f) { return in_file = f, *this; }
    RunSetup& files(rlim_t n) { return max_files = n, *this; }
    RunSetup& file_size(rlim_t n) { return max_file_size = n, *this; }
    RunSetup& no_sigchld() { return ignore_sigchld = true, *this; }
    RunSetup& mask(int bits) { return umask_bits = bits, *this; }
    RunSetup& timeout(int s) { return timeout_s = s, *this; }
    RunSetup& in_dir(const std::string& d) { return cwd = d, *this; }
    RunSetup& as_user(int u) { return uid = u, *this; }
    RunSetup& append(const std::string& f) { return append_to = f, *this; }
    RunSetup& append_err(const std::string& f) { return append_err_to = f, *this; }
    RunSetup& fatal_file_size() { return keep_sigxfsz = true, *this; }
    RunSetup& memory(rlim_t n) { return max_memory = n, *this; }
    RunSetup& own_group() { return new_group = true, *this; }
    RunSetup& output_to(const std::string& f) { return stdout_to = f, *this; }
    RunSetup& no_output() { return stdout_closed = true, *this; }
};

// Starts dbprint with args (no shell); stdout and stderr go to the files.
// "{pid}" in an argument stands for the process id of the tool.
pid_t spawn(const std::vector<std::string>& args, const RunSetup& setup, const std::string& out,
            const std::string& err) {
    std::string exe = binary_dir() + "/dbprint";
    pid_t pid = fork();
    if (pid == 0) {
        const std::string& to = setup.stdout_to.empty() ? out : setup.stdout_to;
        int fo = setup.append_to.empty() ? open(to.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644)
                                         : open(setup.append_to.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
        int fe = setup.append_err_to.empty() ? open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644)
                                             : open(setup.append_err_to.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
        int fi = open(setup.in_file.empty() ? "/dev/null" : setup.in_file.c_str(), O_RDONLY);
        dup2(fo, 1);
        dup2(fe, 2);
        dup2(fi, 0);
        if (setup.stdout_closed) close(1);
        if (setup.max_files) {
            rlimit r{setup.max_files, setup.max_files};
            setrlimit(RLIMIT_NOFILE, &r);
        }
        if (setup.max_file_size) {
            if (!setup.keep_sigxfsz) signal(SIGXFSZ, SIG_IGN);
            rlimit r{setup.max_file_size, setup.max_file_size};
            setrlimit(RLIMIT_FSIZE, &r);
        }
        if (setup.max_memory) {
            rlimit r{setup.max_memory, setup.max_memory};
            setrlimit(RLIMIT_AS, &r);
        }
        if (setup.new_group) setpgid(0, 0);
        // A signal that dumps core (SIGQUIT) leaves no core file behind.
        rlimit no_core{0, 0};
        setrlimit(RLIMIT_CORE, &no_core);
        if (setup.ignore_sigchld) signal(SIGCHLD, SIG_IGN);
        if (setup.umask_bits >= 0) umask(static_cast<mode_t>(setup.umask_bits));
        if (!setup.cwd.empty() && chdir(setup.cwd.c_str()) != 0) _exit(126);
        if (setup.uid >= 0 &&
            (setgid(static_cast<gid_t>(setup.uid)) != 0 || setuid(static_cast<uid_t>(setup.uid)) != 0)) {
            _exit(125);
        }
        std::vector<char*> argv{exe.data()};
        std::vector<std::string> copy = args;
        for (std::string& a : copy) {
            if (const size_t at = a.find("{pid}"); at != std::string::npos) a.replace(at, 5, std::to_string(getpid()));
            argv.push_back(a.data());
        }
        argv.push_back(nullptr);
        execv(exe.c_str(), argv.data());
        _exit(127);
    }
    return pid;
}

// Waits for pid, killing it after timeout_s; the status as in Result.
int wait_status(pid_t pid, int timeout_s) {
    int st = 0;
    for (int waited = 0;; waited += 10) {
        pid_t r = waitpid(pid, &st, WNOHANG);
        if (r == pid) break;
        if (waited >= timeout_s * 1000) {
            kill(pid, SIGKILL);
            waitpid(pid, &st, 0);
            return -2;
        }
        usleep(10000);
    }
    return WIFEXITED(st) ? WEXITSTATUS(st) : -1;
}

Result dbprint(const std::vector<std::string>& args, const RunSetup& setup = RunSetup()) {
    static int n = 0;
    std::string out = temp_path("run" + std::to_string(++n) + ".out");
    std::string err = temp_path("run" + std::to_string(n) + ".err");
    pid_t pid = spawn(args, setup, out, err);
    Result r;
    r.status = wait_status(pid, setup.timeout_s);
    r.out = read_file(out);
    r.err = read_file(err);
    return r;
}

// The temporary files that dbprint left in dir.
std::vector<std::string> leftovers(const std::string& dir) {
    std::vector<std::string> found;
    for (const auto& e : fs::directory_iterator(dir)) {
        std::string name = e.path().filename().string();
        if (name.find("dbprint-") != std::string::npos || name.find(".tmp-") != std::string::npos)
            found.push_back(name);
    }
    return found;
}

bool contains(const std::string& s, const std::string& part) { return s.find(part) != std::string::npos; }

// A small database: language usa, entry 0 with call number 200 and a name.
// name is a file name in a fresh directory of its own, so that its base name
// stays as given.
std::string small_db(const std::string& name, const std::string& entry_name = "Reception") {
    const cdbio::DbBuilder b = testsupport::named_entry_db(entry_name);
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
    std::string empty = temp_path("empty.db");
    write_file(empty, "");
    struct Case {
        std::string path;
        const char* reason;
    };
    const Case cases[] = {
        {temp_path("missing.db"), "No such file"},
        {text, "not an SQLite"},
        {foreign, "application id"},
        {empty, "empty (0 bytes), not a database file"},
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
        {{"print", "-j", "2", db}, "--jobs requires --out-dir"},
        {{"print", "-o", "x.txt", "--out-dir", "d", db}, "--output excludes --out-dir"},
        {{"print", "--encoding", "ebcdic", db}, "ebcdic"},
        {{"print", "--bogus", db}, "--bogus"},
        {{"delta", db}, "delta takes two databases"},
        {{"delta", "--list", "pairs.txt", db, db}, "--list requires --out-dir"},
        {{"delta", "-j", "2", db, db}, "--jobs requires --out-dir"},
        {{"delta", "--out-dir", temp_path("dd"), "nopair"}, "'nopair' is not a pair OLD=NEW"},
        {{"delta", "--out-dir", temp_path("dd")}, "no pairs"},
        {{"import"}, "FILE is required"},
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
    EXPECT_TRUE(contains(top.out, "141 SIGPIPE")) << top.out;
    EXPECT_TRUE(contains(top.out, "Environment: NO_COLOR")) << top.out;
    EXPECT_TRUE(contains(top.out, "TERM=dumb")) << top.out;
}

TEST(Cli, VersionNamesTheProjectAndSqlite) {
    // The project's version from CMake and the SQLite that the tool runs with.
    const std::string expected =
        std::string("dbprint ") + DBPRINT_TEST_VERSION + " (SQLite " + sqlite3_libversion() + ")\n";
    Result r = dbprint({"--version"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, expected);
    // Only on its own: with a command it is an unknown option.
    EXPECT_EQ(dbprint({"print", "--version"}).status, 2);
}

// --help and --version whose text cannot be written (a full disk, a closed
// descriptor) fail with status 1 and say why, as any output does.
TEST(Cli, HelpAndVersionThatCannotBeWrittenFail) {
    struct Case {
        RunSetup setup;
        const char* reason;
    };
    const Case cases[] = {
        {RunSetup().output_to("/dev/full"), "(No space left on device)"},
        {RunSetup().no_output(), "(Bad file descriptor)"},
    };
    for (const Case& c : cases) {
        for (const std::vector<std::string>& args : std::vector<std::vector<std::string>>{
                 {"--version"}, {"--help"}, {"print", "--help"}, {"import", "--help"}}) {
            Result r = dbprint(args, c.setup);
            EXPECT_EQ(r.status, 1) << args[0] << " " << c.reason;
            EXPECT_TRUE(contains(r.err, std::string("dbprint: cannot write to standard output ") + c.reason)) << r.err;
        }
    }
}

// A database that the user may not read: the message gives the system's
// reason. The tool runs as another user (root reads every file).
TEST(Cli, AnUnreadableDatabaseNamesTheReason) {
    char dir_template[] = "/tmp/dbprint-unreadable-XXXXXX";
    ASSERT_NE(mkdtemp(dir_template), nullptr);
    const std::string dir = dir_template;
    chmod(dir.c_str(), 0777);
    const std::string db = dir + "/secret.db", other = dir + "/other.db";
    ASSERT_TRUE(testsupport::named_entry_db("Secret").write(db));
    ASSERT_TRUE(testsupport::named_entry_db("Other").write(other));
    chmod(db.c_str(), 0600);
    chmod(other.c_str(), 0644);
    RunSetup setup;
    if (geteuid() == 0) setup.as_user(65534);
    const std::vector<std::string> runs[] = {
        {"print", db}, {"export", db}, {"delta", other, db}, {"import", db, "-o", dir + "/x.db"}};
    for (const std::vector<std::string>& args : runs) {
        Result r = dbprint(args, setup);
        if (r.status == 125 || r.status == 127) GTEST_SKIP() << "cannot run the tool as another user here";
        EXPECT_EQ(r.status, 2) << args[0];
        EXPECT_TRUE(contains(r.err, db + ": cannot ")) << r.err;
        EXPECT_TRUE(contains(r.err, "(Permission denied)")) << r.err;
        EXPECT_FALSE(contains(r.err, "unable to open database file")) << r.err;
    }
    fs::remove_all(dir);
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
    Result from_stdin = dbprint({"import", "-", "-o", again}, RunSetup().input(json));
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

// A small database as small_db, in the language of the given slot; the
// file's name may hold any letters.
std::string language_db(const std::string& name, uint8_t slot, const std::string& entry_name,
                        const std::string& second_entry = "") {
    cdbio::DbBuilder b = testsupport::named_entry_db(entry_name);
    b.words(10, 0, 0xFFFF, {slot});
    if (!second_entry.empty()) {
        b.words(56, 1, 0xFFFF, {0x20, 0x1F});
        std::vector<uint16_t> w(second_entry.begin(), second_entry.end());
        for (uint16_t& c : w) c &= 0xFF;
        w.push_back(0xFFFF);
        b.words(55, 1, 0xFFFF, w);
    }
    static int n = 0;
    std::string dir = temp_path("langdbs" + std::to_string(++n));
    fs::create_directories(dir);
    std::string path = dir + "/" + name;
    std::string error;
    EXPECT_TRUE(b.write(path, &error)) << error;
    return path;
}

#define TEXTE_OF(code) {#code, &texte_##code},
const std::map<std::string, const LangstrTexts*> kTexte = {LANGSTR_CODES(TEXTE_OF)};
#undef TEXTE_OF

// A database in each character set, its name in its own letters: the
// report holds the name's bytes (those that are no character of the set as
// '?'), and its UTF-8 form decodes every line by the set, the language's
// texts as well as the name.
TEST(Cli, EveryCharacterSetPrintsNamesInItsLettersAndAsUtf8) {
    struct Case {
        const char* code;
        uint8_t slot;
        std::string name;     // the record's bytes
        std::string printed;  // as the report prints them
        std::string utf8;     // as UTF-8 shows them
    };
    const Case cases[] = {
        {"brd", 0, "M\xFCller", "M\xFCller", "Müller"},
        {"pol", 15,
         "\xA3\xF3"
         "d\xBC",
         "\xA3\xF3"
         "d\xBC",
         "Łódź"},
        {"tsc", 9, "\xA9t\xECp\xE1n", "\xA9t\xECp\xE1n", "Štěpán"},
        {"rom", 29, "Ia\xBAi", "Ia\xBAi", "Iași"},
        {"rus", 17, "\xBC\xDE\xE1\xDA\xD2\xD0", "\xBC\xDE\xE1\xDA\xD2\xD0", "Москва"},
        {"gre", 18, "\xC1\xE8\xDE\xED\xE1\xAE", "\xC1\xE8\xDE\xED\xE1?", "Αθήνα?"},
        {"tur", 13, "\xDDzmir", "\xDDzmir", "İzmir"},
        {"lit", 22, "Vilni\xF8", "Vilni\xF8", "Vilnių"},
        {"chn", 21, "\xB1\xB1\xBE\xA9", "\xB1\xB1\xBE\xA9", "北京"},
        // The last lead byte lost its trail: '?', and the columns stay.
        {"chn", 21, "\xB1\xB1\xBE", "\xB1\xB1?", "北?"},
        {"chn", 21, "\xB1\x0D\x80", "???", "???"},
    };
    for (const Case& c : cases) {
        const std::string db = language_db("site.db", c.slot, c.name);
        Result native = dbprint({"print", db});
        Result utf8 = dbprint({"print", "--encoding", "utf-8", db});
        ASSERT_EQ(native.status, 0) << native.err;
        ASSERT_EQ(utf8.status, 0) << utf8.err;
        const langstr::Charset set = langstr::slot_charset(c.slot);
        EXPECT_TRUE(contains(native.out, c.printed + "  ")) << c.code << ": the name in section 30";
        EXPECT_TRUE(contains(utf8.out, c.utf8 + "  ")) << c.code;
        EXPECT_EQ(utf8.out, langstr::to_utf8(set, native.out)) << c.code;
        EXPECT_TRUE(langstr::valid_utf8(utf8.out)) << c.code;
        Result page = dbprint({"print", "--format", "html", db});
        ASSERT_EQ(page.status, 0) << page.err;
        EXPECT_TRUE(contains(page.out, c.utf8 + "  ")) << c.code << ": the HTML page";
        // The first line's texts, in the language's own letters.
        for (int n : {502, 503}) {
            const std::string text = (*kTexte.at(c.code))[n];
            EXPECT_TRUE(contains(native.out, text)) << c.code << " texte " << n;
            EXPECT_TRUE(contains(utf8.out, langstr::to_utf8(set, text))) << c.code << " texte " << n;
        }
    }
}

// A delta between a Polish and a Russian database: each side is decoded by
// its own set in the UTF-8 text, the JSON and the HTML form; the title takes
// the Russian set, so the Polish file name shows '?' for the letters it
// lacks.
TEST(Cli, PolishRussianDeltaInEveryForm) {
    // The Polish database has a second entry, which the text shows removed.
    const std::string pol = language_db(
        "\xC5\x81\xC3\xB3"
        "d\xC5\xBA.db",
        15,
        "\xA3\xF3"
        "d\xBC",
        "Gda\xF1sk");
    const std::string rus =
        language_db("\xD0\x9C\xD0\xBE\xD1\x81\xD0\xBA\xD0\xB2\xD0\xB0.db", 17, "\xBC\xDE\xE1\xDA\xD2\xD0");
    Result native = dbprint({"delta", pol, rus});
    ASSERT_EQ(native.status, 1) << native.err;
    EXPECT_TRUE(contains(native.out, "Gda\xF1sk")) << "the Polish name in ISO-8859-2";
    EXPECT_TRUE(contains(native.out, "\xBC\xDE\xE1\xDA\xD2\xD0")) << "the Russian name in ISO-8859-5";

    for (const char* form : {"text", "json", "html"}) {
        std::vector<std::string> args{"delta", pol, rus};
        if (std::string(form) == "text") {
            args.insert(args.begin() + 1, {"--encoding", "utf-8"});
        } else {
            args.insert(args.begin() + 1, {"--format", form});
        }
        Result r = dbprint(args);
        ASSERT_EQ(r.status, 1) << form << ": " << r.err;
        EXPECT_TRUE(langstr::valid_utf8(r.out)) << form;
        EXPECT_TRUE(contains(r.out, "Gdańsk")) << form;
        EXPECT_TRUE(contains(r.out, "Москва")) << form;
        // A changed line shows its old side in the JSON and HTML forms.
        if (std::string(form) != "text") {
            EXPECT_TRUE(contains(r.out, "Łódź")) << form;
        }
        EXPECT_TRUE(contains(r.out, "Москва.db")) << form << ": the Russian file name in the title";
        EXPECT_TRUE(contains(r.out, "??d?.db")) << form << ": the Polish file name in the Russian set";
    }

    // The JSON rows: the old side Polish, the new side Russian, each a line
    // of its own language's texts.
    Result json = dbprint({"delta", "--format", "json", pol, rus});
    const auto doc = nlohmann::json::parse(json.out);
    bool named = false;
    for (const auto& section : doc["sections"])
        for (const auto& row : section["rows"]) {
            if (row["kind"] != "changed") continue;
            const std::string old_line = row["old"], new_line = row["new"];
            named |= contains(old_line, "Łódź") && contains(new_line, "Москва");
        }
    EXPECT_TRUE(named) << json.out.substr(0, 2000);
    const std::string pol_title = langstr::to_utf8(langstr::Charset::iso8859_2, (*kTexte.at("pol"))[503]);
    const std::string rus_title = langstr::to_utf8(langstr::Charset::iso8859_5, (*kTexte.at("rus"))[503]);
    const std::string first_old = doc["sections"][0]["rows"][0]["old"],
                      first_new = doc["sections"][0]["rows"][0]["new"];
    EXPECT_TRUE(contains(first_old, pol_title)) << first_old;
    EXPECT_TRUE(contains(first_new, rus_title)) << first_new;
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

// Every output is written beside its target and renamed over it only when
// complete: a write that fails halfway (here: the file size limit, as a full
// disk would) leaves the previous file as it was and no temporary behind.
// The limit's signal (SIGXFSZ, left as "ulimit -f" leaves it) makes it a
// write error like any other, not the end of the process.
TEST(Cli, AFailedWriteKeepsThePreviousFile) {
    ASSERT_TRUE(fs::exists(sample_db())) << "build the target sample_db";
    const std::string db = sample_db();
    std::string json = temp_path("keep-src.json");
    ASSERT_EQ(dbprint({"export", db, "-o", json}).status, 0);
    struct Case {
        const char* name;
        std::vector<std::string> args;  // the output file is appended
    };
    const Case cases[] = {
        {"report", {"print"}},
        {"report in UTF-8", {"print", "--encoding", "utf-8"}},
        {"delta report", {"delta", db, small_db("keep.db")}},
        {"delta in HTML", {"delta", "--format", "html", db, small_db("keep.db")}},
        {"report in HTML", {"print", "--format", "html"}},
        {"JSON", {"export", db}},
        {"database", {"import", json}},
    };
    for (const bool fatal : {false, true}) {
        for (const Case& c : cases) {
            const std::string what = std::string(c.name) + (fatal ? " (SIGXFSZ)" : "");
            std::string dir = temp_path("keep-" + what);
            fs::create_directories(dir);
            std::string target = dir + "/target";
            const std::string old_bytes(2000, 'x');
            write_file(target, old_bytes);
            std::vector<std::string> args = c.args;
            if (args[0] == "print") args.push_back(db);
            args.push_back("-o");
            args.push_back(target);
            RunSetup setup = RunSetup().file_size(100000);
            if (fatal) setup.fatal_file_size();
            Result r = dbprint(args, setup);
            EXPECT_EQ(r.status, args[0] == "delta" ? 2 : 1) << what << ": " << r.err;
            EXPECT_TRUE(contains(r.err, "cannot write")) << what << ": " << r.err;
            EXPECT_TRUE(contains(r.err, target + " (File too large)")) << what << ": " << r.err;
            EXPECT_EQ(read_file(target), old_bytes) << what;
            EXPECT_TRUE(leftovers(dir).empty()) << what << ": " << leftovers(dir).front();
        }
    }
}

// A new output gets the mode the umask leaves; a replaced one keeps its own.
TEST(Cli, OutputsGetTheUsualModes) {
    std::string db = small_db("mode.db");
    std::string dir = temp_path("modes");
    fs::create_directories(dir);
    auto mode_of = [](const std::string& p) {
        struct stat st {};
        stat(p.c_str(), &st);
        return st.st_mode & 07777;
    };
    for (const char* cmd : {"print", "export"}) {
        std::string fresh = dir + "/fresh-" + cmd, kept = dir + "/kept-" + cmd;
        ASSERT_EQ(dbprint({cmd, db, "-o", fresh}, RunSetup().mask(027)).status, 0);
        EXPECT_EQ(mode_of(fresh), 0640u) << cmd;
        write_file(kept, "old");
        chmod(kept.c_str(), 0604);
        ASSERT_EQ(dbprint({cmd, db, "-o", kept}, RunSetup().mask(077)).status, 0);
        EXPECT_EQ(mode_of(kept), 0604u) << cmd;
        EXPECT_NE(read_file(kept), "old") << cmd;
    }
    std::string json = dir + "/fresh-export", back = dir + "/back.db";
    ASSERT_EQ(dbprint({"import", json, "-o", back}, RunSetup().mask(022)).status, 0);
    EXPECT_EQ(mode_of(back), 0644u);
    EXPECT_TRUE(leftovers(dir).empty());
}

// Runs dbprint with standard output into a pipe that the test reads to the
// end; the status as in Result.
Result dbprint_piped(const std::vector<std::string>& args) {
    int fds[2];
    EXPECT_EQ(pipe(fds), 0);
    pid_t pid = fork();
    if (pid == 0) {
        dup2(fds[1], 1);
        close(fds[0]);
        close(fds[1]);
        int null = open("/dev/null", O_RDWR);
        dup2(null, 0);
        dup2(null, 2);
        std::string exe = binary_dir() + "/dbprint";
        std::vector<char*> argv{exe.data()};
        std::vector<std::string> copy = args;
        for (std::string& a : copy) argv.push_back(a.data());
        argv.push_back(nullptr);
        execv(exe.c_str(), argv.data());
        _exit(127);
    }
    close(fds[1]);
    Result r;
    char buf[65536];
    ssize_t n;
    while ((n = read(fds[0], buf, sizeof buf)) > 0) r.out.append(buf, static_cast<size_t>(n));
    close(fds[0]);
    r.status = wait_status(pid, 60);
    return r;
}

// Runs dbprint with standard output and standard error on a terminal (a
// pseudo-terminal of the given columns that the test reads), TERM set to
// term; what the terminal received is in out.
Result dbprint_on_terminal(const std::vector<std::string>& args, const std::string& term, unsigned short columns = 80) {
    int master = -1, slave = -1;
    Result r;
    winsize size{};
    size.ws_row = 24;
    size.ws_col = columns;
    if (openpty(&master, &slave, nullptr, nullptr, &size) != 0) {
        ADD_FAILURE() << "no pseudo-terminal";
        return r;
    }
    pid_t pid = fork();
    if (pid == 0) {
        close(master);
        dup2(slave, 1);
        dup2(slave, 2);
        int null = open("/dev/null", O_RDONLY);
        dup2(null, 0);
        setenv("TERM", term.c_str(), 1);
        unsetenv("NO_COLOR");
        std::string exe = binary_dir() + "/dbprint";
        std::vector<char*> argv{exe.data()};
        std::vector<std::string> copy = args;
        for (std::string& a : copy) argv.push_back(a.data());
        argv.push_back(nullptr);
        execv(exe.c_str(), argv.data());
        _exit(127);
    }
    close(slave);
    char buf[65536];
    ssize_t n;
    // Read until the last writer is gone (EIO on Linux).
    while ((n = read(master, buf, sizeof buf)) > 0) r.out.append(buf, static_cast<size_t>(n));
    close(master);
    r.status = wait_status(pid, 60);
    return r;
}

// Only a regular file (or a new name) is replaced by the rename. Standard
// output, a device, a FIFO and every name of an open descriptor are written
// as a stream, in place: a log that standard output is appended to keeps
// what it held.
TEST(Cli, StreamsAreWrittenInPlace) {
    std::string db = small_db("stream.db");
    std::string json = fs::path(db).parent_path() / "stream.json";
    ASSERT_EQ(dbprint({"export", db, "-o", json}).status, 0);
    const std::string report = dbprint({"print", db}).out;
    const std::string exported = read_file(json);
    ASSERT_FALSE(report.empty());

    // Every name of standard output, appended to a log.
    for (const char* name : {"-", "/dev/stdout", "/dev/fd/1", "/proc/self/fd/1"}) {
        std::string log = temp_path("appended.log");
        write_file(log, "earlier lines\n");
        Result r = dbprint({"print", db, "-o", name}, RunSetup().append(log));
        EXPECT_EQ(r.status, 0) << name << ": " << r.err;
        EXPECT_EQ(read_file(log), "earlier lines\n" + report) << name;
        Result e = dbprint({"export", db, "-o", name}, RunSetup().append(log));
        EXPECT_EQ(e.status, 0) << name << ": " << e.err;
        EXPECT_EQ(read_file(log), "earlier lines\n" + report + exported) << name;
    }
    // Into a pipe, and "-" for every command.
    for (const char* name : {"-", "/dev/stdout"}) {
        Result p = dbprint_piped({"print", db, "-o", name});
        EXPECT_EQ(p.status, 0) << name;
        EXPECT_EQ(p.out, report) << name;
        Result d = dbprint_piped({"delta", db, db, "-o", name});
        EXPECT_EQ(d.status, 0) << name;
        EXPECT_EQ(d.out, dbprint({"delta", db, db}).out) << name;
        Result e = dbprint_piped({"export", db, "-o", name});
        EXPECT_EQ(e.status, 0) << name;
        EXPECT_EQ(e.out, exported) << name;
        Result i = dbprint_piped({"import", json, "-o", name});
        EXPECT_EQ(i.status, 0) << name;
        std::string back = temp_path("from-stdout.db");
        write_file(back, i.out);
        expect_same_database(db, back);
        // Without -o too, as for every command.
        EXPECT_EQ(dbprint_piped({"import", json}).out, i.out) << name;
    }
    // Devices and FIFOs.
    for (const char* cmd : {"print", "export"}) {
        Result r = dbprint({cmd, db, "-o", "/dev/null"});
        EXPECT_EQ(r.status, 0) << cmd << ": " << r.err;
    }
    EXPECT_EQ(dbprint({"import", json, "-o", "/dev/null"}).status, 0);
    std::string dir = temp_path("special");
    fs::create_directories(dir + "/subdir");
    std::string fifo = dir + "/fifo";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0644), 0);
    pid_t reader = fork();
    if (reader == 0) {
        std::string copy = read_file(fifo);
        write_file(dir + "/from-fifo", copy);
        _exit(0);
    }
    Result r = dbprint({"print", db, "-o", fifo}, RunSetup().timeout(30));
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(wait_status(reader, 30), 0);
    EXPECT_EQ(read_file(dir + "/from-fifo"), report);
    struct stat st {};
    ASSERT_EQ(stat(fifo.c_str(), &st), 0);
    EXPECT_TRUE(S_ISFIFO(st.st_mode));

    // A directory is no output; a descriptor that is not open says so.
    for (const char* cmd : {"print", "export"}) {
        Result d = dbprint({cmd, db, "-o", dir + "/subdir"});
        EXPECT_EQ(d.status, 1) << cmd << ": " << d.err;
        EXPECT_TRUE(contains(d.err, "a directory, not a file")) << d.err;
    }
    Result closed = dbprint({"print", db, "-o", "/dev/fd/987"});
    EXPECT_EQ(closed.status, 1);
    EXPECT_TRUE(contains(closed.err, "/dev/fd/987 (no such open file descriptor)")) << closed.err;
    EXPECT_TRUE(leftovers(dir).empty());
}

// Whatever name it is given, a target that is the file open on standard
// output or standard error is written in place through that descriptor: a
// log they are appended to keeps what it held, for every command.
TEST(Cli, EveryNameOfAStandardStreamIsWrittenInPlace) {
    std::string db = small_db("names.db");
    std::string dir = fs::path(db).parent_path();
    std::string json = dir + "/names.json";
    ASSERT_EQ(dbprint({"export", db, "-o", json}).status, 0);
    const std::string linked_out = dir + "/to-stdout", linked_err = dir + "/to-stderr";
    ASSERT_EQ(symlink("/dev/stdout", linked_out.c_str()), 0);
    ASSERT_EQ(symlink("/dev/stderr", linked_err.c_str()), 0);
    struct Command {
        std::vector<std::string> args;  // -o NAME follows
        std::string written;
    };
    const Command commands[] = {
        {{"print", db}, dbprint({"print", db}).out},
        {{"delta", db, db}, dbprint({"delta", db, db}).out},
        {{"export", db}, read_file(json)},
    };
    struct Name {
        std::string name;  // "LOG": the log's own name, "HARD": a hard link to it
        bool error;        // the log is standard error's, not standard output's
    };
    const Name names[] = {
        {"//dev/stdout", false},
        {"/dev/./stdout", false},
        {"/proc/thread-self/fd/1", false},
        {"/proc/{pid}/fd/1", false},
        {"/dev/fd/./1", false},
        {"/proc/self/fd/../fd/1", false},
        {linked_out, false},
        {"LOG", false},
        {"HARD", false},
        {"//dev/stderr", true},
        {"/dev/./stderr", true},
        {"/proc/thread-self/fd/2", true},
        {"/proc/{pid}/fd/2", true},
        {"/dev/fd/./2", true},
        {linked_err, true},
        {"LOG", true},
    };
    const std::string logs = temp_path("stream-logs");
    fs::create_directories(logs);
    for (const Command& c : commands) {
        ASSERT_FALSE(c.written.empty()) << c.args[0];
        for (const Name& n : names) {
            const std::string log = logs + "/appended.log", hard = logs + "/hard.log";
            fs::remove(log);
            fs::remove(hard);
            write_file(log, "earlier lines\n");
            ASSERT_EQ(link(log.c_str(), hard.c_str()), 0);
            const std::string target = n.name == "LOG" ? log : n.name == "HARD" ? hard : n.name;
            std::vector<std::string> args = c.args;
            args.push_back("-o");
            args.push_back(target);
            RunSetup setup;
            if (n.error) {
                setup.append_err(log);
            } else {
                setup.append(log);
            }
            const std::string what = c.args[0] + " -o " + n.name + (n.error ? " 2>>" : " >>") + " log";
            Result r = dbprint(args, setup);
            EXPECT_EQ(r.status, 0) << what << ": " << r.err;
            EXPECT_EQ(read_file(log), "earlier lines\n" + c.written) << what;
            EXPECT_EQ(fs::hard_link_count(log), 2u) << what << ": the log was replaced";
            EXPECT_TRUE(leftovers(logs).empty()) << what;
        }
    }
}

// Import builds the whole database before anything is replaced, and never
// over a file whose log lies beside it: the next open would apply the old
// log to the new database.
TEST(Cli, ImportRefusesATargetWithALogBesideIt) {
    std::string db = small_db("logged.db");
    std::string json = fs::path(db).parent_path() / "logged.json";
    ASSERT_EQ(dbprint({"export", db, "-o", json}).status, 0);
    std::string dir = temp_path("logged");
    fs::create_directories(dir);
    std::string target = dir + "/x.db";
    for (const char* suffix : {"-wal", "-shm", "-journal"}) {
        write_file(target, "old database");
        write_file(target + suffix, "a log");
        Result r = dbprint({"import", json, "-o", target});
        EXPECT_EQ(r.status, 1) << suffix << ": " << r.err;
        EXPECT_TRUE(contains(r.err, target + suffix + " lies beside it")) << r.err;
        EXPECT_EQ(read_file(target), "old database") << suffix;
        EXPECT_EQ(read_file(target + suffix), "a log") << suffix;
        fs::remove(target + suffix);
    }
    // An empty journal is no log: replaced.
    write_file(target + "-journal", "");
    Result r = dbprint({"import", json, "-o", target});
    EXPECT_EQ(r.status, 0) << r.err;
    expect_same_database(db, target);
    EXPECT_TRUE(leftovers(dir).empty());
}

// No output replaces an input of its command: not by its name, a hard link,
// a symbolic link, nor the files SQLite keeps beside a database.
TEST(Cli, NoOutputReplacesAnInput) {
    std::string db = small_db("in.db");
    std::string other = small_db("other.db");
    std::string dir = fs::path(db).parent_path();
    std::string json = dir + "/in.json";
    ASSERT_EQ(dbprint({"export", db, "-o", json}).status, 0);
    std::string hard = dir + "/hard.txt", soft = dir + "/soft.txt", wal = db + "-wal";
    ASSERT_EQ(link(db.c_str(), hard.c_str()), 0);
    ASSERT_EQ(symlink(db.c_str(), soft.c_str()), 0);
    write_file(db + "-journal", "");
    struct Case {
        std::vector<std::string> args;
        const char* message;
    };
    const Case cases[] = {
        {{"print", db, "-o", db}, "is the database"},
        {{"print", db, "-o", hard}, "is the database"},
        {{"print", db, "-o", soft}, "is the database"},
        {{"print", db, "-o", wal}, "is the -wal file of the database"},  // not there yet
        // SQLite keeps the files of a database reached through a link beside
        // the file the link leads to.
        {{"print", soft, "-o", wal}, "is the -wal file of the database"},
        {{"export", db, "-o", db + "-journal"}, "is the -journal file of the database"},
        {{"delta", other, db, "-o", hard}, "is the database"},
        {{"delta", "--format", "json", other, db, "-o", wal}, "is the -wal file of the database"},
        {{"print", "--format", "html", db, "-o", hard}, "is the database"},
        {{"import", json, "-o", json}, "is the input"},
    };
    const std::string before = read_file(db);
    for (const Case& c : cases) {
        Result r = dbprint(c.args);
        EXPECT_EQ(r.status, 2) << c.args.back() << ": " << r.err;
        EXPECT_TRUE(contains(r.err, c.message)) << r.err;
        EXPECT_TRUE(contains(r.err, "choose another output file")) << r.err;
    }
    EXPECT_EQ(read_file(db), before);
    EXPECT_FALSE(fs::exists(wal));
    EXPECT_EQ(read_file(db + "-journal"), "");
    EXPECT_TRUE(leftovers(dir).empty());
}

// A batch checks each report against every database of the batch: here a
// hard link in the output folder names another job's database, alone and
// among enough others that the batch gathers its inputs in parts.
TEST(Cli, ABatchReplacesNoneOfItsInputs) {
    std::string a = small_db("alpha.db"), b = small_db("beta.db", "Front desk");
    const std::string before = read_file(b);
    for (const int others : {0, 70}) {
        std::string dir = temp_path("guarded" + std::to_string(others));
        fs::create_directories(dir);
        ASSERT_EQ(link(b.c_str(), (dir + "/alpha.txt").c_str()), 0);
        std::vector<std::string> args{"print", "--out-dir", dir, a};
        for (int i = 0; i < others; ++i) {
            const std::string other = dir + "-in/other" + std::to_string(i) + ".db";
            fs::create_directories(dir + "-in");
            fs::create_symlink(a, other);
            args.push_back(other);
        }
        args.push_back(b);
        Result r = dbprint(args);
        EXPECT_EQ(r.status, 2) << others;
        EXPECT_TRUE(contains(r.err, dir + "/alpha.txt: is the database " + b)) << others << ": " << r.err;
        EXPECT_EQ(read_file(b), before);
        EXPECT_TRUE(fs::exists(dir + "/beta.txt"));
    }

    std::string deltas = temp_path("guarded-deltas");
    fs::create_directories(deltas);
    ASSERT_EQ(link(b.c_str(), (deltas + "/alpha.txt").c_str()), 0);
    Result d = dbprint({"delta", "--out-dir", deltas, a + "=" + a, b + "=" + b});
    EXPECT_EQ(d.status, 2);
    EXPECT_TRUE(contains(d.err, "is the database " + b)) << d.err;
    EXPECT_EQ(read_file(b), before);
}

// A worker's message longer than a pipe holds (64 KiB): the batch reads it
// while it waits instead of hanging.
TEST(Cli, ABatchTakesLongMessages) {
    std::string good = small_db("long1.db");
    std::string long_path = temp_path(std::string(70000, 'd')) + "/long2.db";
    Result r = dbprint({"print", "--out-dir", temp_path("long-reports"), good, long_path}, RunSetup().timeout(60));
    ASSERT_NE(r.status, -2) << "the batch hung";
    EXPECT_EQ(r.status, 2);
    // The worker's whole message came through; the name in it is shown cut.
    EXPECT_TRUE(contains(r.err, "ddd...ddd")) << r.err.substr(0, 200);
    EXPECT_TRUE(contains(r.err, "d/long2.db: ")) << r.err.substr(0, 200);
    EXPECT_LT(r.err.size(), 1000u);
    EXPECT_TRUE(contains(r.err, "printed 1 of 2 databases")) << r.err.substr(r.err.size() - 200);
}

// A careless caller: SIGCHLD ignored, fewer file descriptors than -j asks
// for. The batch still prints every database.
TEST(Cli, ABatchCopesWithItsCaller) {
    std::string first = small_db("many0.db");
    std::string dir = fs::path(first).parent_path();
    std::vector<std::string> args{"print", "--out-dir", dir + "/reports", "-j", "64"};
    for (int i = 0; i < 40; ++i) {
        std::string db = dir + "/many" + std::to_string(i) + ".db";
        if (i) fs::copy_file(first, db);
        args.push_back(db);
    }
    const RunSetup setups[] = {RunSetup().no_sigchld(), RunSetup().files(20)};
    for (const RunSetup& setup : setups) {
        fs::remove_all(dir + "/reports");
        Result r = dbprint(args, setup);
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_TRUE(contains(r.err, "printed 40 of 40 databases")) << r.err;
    }
}

// SIGINT, SIGTERM, SIGHUP, SIGQUIT or SIGPIPE stops a batch: the workers are stopped
// and reaped, no unfinished report is left, and the status is the shell's
// for the signal.
TEST(Cli, ASignalStopsABatch) {
    ASSERT_TRUE(fs::exists(sample_db())) << "build the target sample_db";
    std::string dir = temp_path("signalled");
    fs::create_directories(dir);
    std::vector<std::string> args{"print", "--out-dir", dir + "/reports", "-j", "2"};
    for (int i = 0; i < 300; ++i) {
        std::string db = dir + "/site" + std::to_string(i) + ".db";
        fs::create_symlink(fs::absolute(sample_db()), db);
        args.push_back(db);
    }
    const std::string full = dbprint({"print", sample_db()}).out;
    struct Stop {
        int sig;
        bool group;  // to the whole process group, as the terminal sends Ctrl-C and Ctrl-\ (SIGQUIT)
    };
    const Stop stops[] = {{SIGINT, false},  {SIGTERM, false}, {SIGHUP, false}, {SIGQUIT, false},
                          {SIGPIPE, false}, {SIGINT, true},   {SIGQUIT, true}};
    for (const Stop& s : stops) {
        const std::string what = std::string(strsignal(s.sig)) + (s.group ? " to the group" : "");
        fs::remove_all(dir + "/reports");
        RunSetup setup;
        if (s.group) setup.own_group();
        pid_t pid = spawn(args, setup, dir + "/out", dir + "/err");
        // Once the first report is there, the batch is well under way.
        for (int i = 0; i < 2000 && !fs::exists(dir + "/reports/site0.txt"); ++i) usleep(5000);
        kill(s.group ? -pid : pid, s.sig);
        int status = wait_status(pid, 60);
        const std::string err = read_file(dir + "/err");
        EXPECT_EQ(status, 128 + s.sig) << what << ": " << err;
        usleep(200000);  // a worker left running would write on meanwhile
        size_t reports = 0;
        for (const auto& e : fs::directory_iterator(dir + "/reports")) {
            ++reports;
            EXPECT_EQ(read_file(e.path().string()), full) << e.path();
        }
        EXPECT_LT(reports, 300u);
        // Every report there is counted, none that is not.
        EXPECT_TRUE(contains(err, "stopped by")) << what << ": " << err;
        EXPECT_TRUE(contains(err, "; " + std::to_string(reports) + " of 300 reports were written"))
            << what << ": " << err;
        EXPECT_TRUE(leftovers(dir + "/reports").empty()) << what << ": " << leftovers(dir + "/reports").front();
    }
}

// A report to a pipe that closes early: nothing is left in the temporary
// directory (the report is held in memory).
TEST(Cli, AClosedPipeLeavesNoFile) {
    ASSERT_TRUE(fs::exists(sample_db())) << "build the target sample_db";
    std::string tmp = temp_path("tmpdir");
    fs::create_directories(tmp);
    for (const char* encoding : {"latin1", "utf-8"}) {
        int fds[2];
        ASSERT_EQ(pipe(fds), 0);
        pid_t pid = fork();
        if (pid == 0) {
            dup2(fds[1], 1);
            close(fds[0]);
            close(fds[1]);
            setenv("TMPDIR", tmp.c_str(), 1);
            std::string exe = binary_dir() + "/dbprint";
            execl(exe.c_str(), exe.c_str(), "print", "--encoding", encoding, sample_db().c_str(), nullptr);
            _exit(127);
        }
        close(fds[1]);
        char c;
        EXPECT_EQ(read(fds[0], &c, 1), 1);
        close(fds[0]);
        EXPECT_NE(wait_status(pid, 60), -2);
        EXPECT_TRUE(fs::is_empty(tmp)) << encoding;
    }
}

// Names that the options would take for their own get clear messages.
TEST(Cli, AwkwardNamesAreExplained) {
    std::string db = small_db("-x.db");
    std::string dir = fs::path(db).parent_path();
    Result dash = dbprint({"print", "-x.db"}, RunSetup().in_dir(dir));
    Result ended = dbprint({"print", "--", "-x.db"}, RunSetup().in_dir(dir));
    EXPECT_EQ(dash.status, 2);
    EXPECT_TRUE(contains(dash.err, "-x.db is taken for an option; put -- before")) << dash.err;
    EXPECT_EQ(ended.status, 0) << ended.err;
    EXPECT_EQ(ended.out, dbprint({"print", db}).out);

    struct Case {
        std::vector<std::string> args;
        const char* message;
    };
    const Case cases[] = {
        {{"delta", "--out-dir", temp_path("ld"), "--list", dir}, "is a directory, not a list of pairs"},
        {{"delta", "--out-dir", temp_path("ld"), "--list", dir + "/none"}, "cannot open the list (No such file"},
        {{"print", "--out-dir", "", db}, "--out-dir needs a name"},
        {{"print", "-o", "", db}, "--output needs a name"},
        {{"export", db, "-o", ""}, "--output needs a name"},
        {{"import", db, "-o", ""}, "--output needs a name"},
    };
    for (const Case& c : cases) {
        Result r = dbprint(c.args);
        EXPECT_EQ(r.status, 2) << c.message;
        EXPECT_TRUE(contains(r.err, c.message)) << r.err;
        EXPECT_TRUE(r.out.empty()) << c.message;
    }
}

// The delta title names the files in the report's Latin-1: control
// characters as '?', UTF-8 characters by their Latin-1 byte (or '?'), a
// Latin-1 name as it is; so the name shows right under both encodings.
TEST(Cli, DeltaTitleShowsNamesSafely) {
    struct Case {
        std::string name;
        std::string latin1;  // as the title shows it
    };
    const Case cases[] = {
        {"new\nline\x1b[31m.db", "new?line?[31m.db"},
        {"caf\xc3\xa9.db", "caf\xe9.db"},
        {"caf\xe9-l1.db", "caf\xe9-l1.db"},
        {"price\xe2\x82\xac.db", "price?.db"},
        {"c1\xc2\x85.db", "c1?.db"},
        {"odd\xc3.db", "odd\xc3.db"},
    };
    for (const Case& c : cases) {
        std::string db = small_db(c.name);
        std::string prefix = fs::path(db).parent_path().string() + "/";
        Result latin1 = dbprint({"delta", db, db});
        Result utf8 = dbprint({"delta", "--encoding", "utf-8", db, db});
        ASSERT_EQ(latin1.status, 0) << latin1.err;
        std::string title = latin1.out.substr(0, latin1.out.find('\n', 2) + 1);
        EXPECT_TRUE(contains(title, " " + prefix + c.latin1 + " (")) << title;
        EXPECT_EQ(std::count(title.begin(), title.end(), '\n'), 2) << title;
        EXPECT_TRUE(contains(utf8.out, prefix + cdbio::latin1_to_utf8(c.latin1) + " (")) << utf8.out.substr(0, 200);
    }
}

// A database that another program is writing: the open waits for the
// writer, and when it is still busy says so.
TEST(Cli, ALockedDatabaseIsWaitedFor) {
    std::string db = small_db("busy.db");
    sqlite3* writer = nullptr;
    ASSERT_EQ(sqlite3_open(db.c_str(), &writer), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(writer, "BEGIN EXCLUSIVE; INSERT INTO settings(name, value) VALUES ('x', 1);", nullptr,
                           nullptr, nullptr),
              SQLITE_OK);
    // Still locked when the wait ends.
    Result locked = dbprint({"print", db});
    EXPECT_EQ(locked.status, 2);
    EXPECT_TRUE(contains(locked.err, db + ": locked: another program is writing it")) << locked.err;
    // Released during the wait: printed.
    std::string dir = fs::path(db).parent_path();
    pid_t pid = spawn({"print", db}, RunSetup(), dir + "/busy.out", dir + "/busy.err");
    usleep(300000);
    ASSERT_EQ(sqlite3_exec(writer, "COMMIT", nullptr, nullptr, nullptr), SQLITE_OK);
    sqlite3_close(writer);
    EXPECT_EQ(wait_status(pid, 60), 0) << read_file(dir + "/busy.err");
    EXPECT_FALSE(read_file(dir + "/busy.out").empty());
}

// A database in WAL mode needs its -shm file, which SQLite cannot create in
// a directory that is not writable: a message that says so.
TEST(Cli, AWalDatabaseInAReadOnlyDirectoryIsExplained) {
    char dir_template[] = "/tmp/dbprint-wal-XXXXXX";
    ASSERT_NE(mkdtemp(dir_template), nullptr);
    std::string dir = dir_template;
    std::string db = dir + "/wal.db";
    {
        cdbio::DbBuilder b;
        b.words(10, 0, kNoIndex, {1});
        ASSERT_TRUE(b.write(db));
        sqlite3* raw = nullptr;
        ASSERT_EQ(sqlite3_open(db.c_str(), &raw), SQLITE_OK);
        ASSERT_EQ(sqlite3_exec(raw, "PRAGMA journal_mode = WAL", nullptr, nullptr, nullptr), SQLITE_OK);
        sqlite3_close(raw);
    }
    ASSERT_FALSE(fs::exists(db + "-shm"));
    chmod(db.c_str(), 0644);
    chmod(dir.c_str(), 0555);
    // Root writes anywhere: run as nobody instead.
    RunSetup setup;
    if (geteuid() == 0) setup.as_user(65534);
    Result r = dbprint({"print", db}, setup);
    chmod(dir.c_str(), 0755);
    fs::remove_all(dir);
    if (r.status == 125 || r.status == 127) GTEST_SKIP() << "cannot run the tool as another user here";
    EXPECT_EQ(r.status, 2) << r.err;
    EXPECT_TRUE(contains(r.err, db + ": in WAL mode, and its directory is not writable")) << r.err;
}

// Two jobs whose reports lead to one file, through a symbolic or a hard
// link in the output folder, are refused before anything runs.
TEST(Cli, ABatchRefusesTwoReportsInOneFile) {
    std::string a = small_db("one.db"), b = small_db("two.db", "Front desk");
    for (bool hard : {false, true}) {
        std::string dir = temp_path(hard ? "linked-hard" : "linked-soft");
        fs::create_directories(dir);
        write_file(dir + "/two.txt", "keep");
        if (hard)
            ASSERT_EQ(link((dir + "/two.txt").c_str(), (dir + "/one.txt").c_str()), 0);
        else
            ASSERT_EQ(symlink("two.txt", (dir + "/one.txt").c_str()), 0);
        Result r = dbprint({"print", "--out-dir", dir, a, b});
        EXPECT_EQ(r.status, 2) << r.err;
        EXPECT_TRUE(contains(r.err, a + " and " + b + " would both be written to one file")) << r.err;
        EXPECT_EQ(read_file(dir + "/two.txt"), "keep");
        Result d = dbprint({"delta", "--out-dir", dir, a + "=" + a, b + "=" + b});
        EXPECT_EQ(d.status, 2) << d.err;
        EXPECT_TRUE(contains(d.err, "would both be written to one file")) << d.err;
        EXPECT_EQ(read_file(dir + "/two.txt"), "keep");
    }
    // A link that leads to a name not yet there counts as that name.
    std::string dir = temp_path("linked-new");
    fs::create_directories(dir);
    ASSERT_EQ(symlink("two.txt", (dir + "/one.txt").c_str()), 0);
    Result r = dbprint({"print", "--out-dir", dir, a, b});
    EXPECT_EQ(r.status, 2) << r.err;
    EXPECT_FALSE(fs::exists(dir + "/two.txt"));
}

// A worker past the file size limit fails its job with a write error, and
// leaves nothing in the output folder. (A worker that dies: outputs_test.)
TEST(Cli, AWorkerPastTheFileSizeLimitLeavesNothing) {
    ASSERT_TRUE(fs::exists(sample_db())) << "build the target sample_db";
    std::string dir = temp_path("dead-worker");
    Result r = dbprint({"print", "--out-dir", dir, sample_db()}, RunSetup().file_size(100000).fatal_file_size());
    EXPECT_EQ(r.status, 1) << r.err;
    EXPECT_TRUE(contains(r.err, "cannot write the report " + dir + "/sample.txt (File too large)")) << r.err;
    EXPECT_TRUE(contains(r.err, "printed 0 of 1 databases")) << r.err;
    // Without a report the folder that the batch made goes too; one that
    // was there stays, without leftovers.
    EXPECT_FALSE(fs::exists(dir));
    fs::create_directories(dir);
    r = dbprint({"print", "--out-dir", dir, sample_db()}, RunSetup().file_size(100000).fatal_file_size());
    EXPECT_EQ(r.status, 1) << r.err;
    EXPECT_FALSE(fs::exists(dir + "/sample.txt"));
    EXPECT_TRUE(leftovers(dir).empty()) << leftovers(dir).front();
}

// A signal during import removes the temporary, which no one but the user
// could read meanwhile; the target stays as it was.
TEST(Cli, ASignalDuringImportLeavesNothing) {
    std::string dir = temp_path("import-signal");
    fs::create_directories(dir);
    std::string fifo = dir + "/input.json", target = dir + "/x.db";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    write_file(target, "old");
    for (int sig : {SIGINT, SIGTERM, SIGHUP, SIGQUIT}) {
        // The output is checked and its temporary made before the input is read.
        pid_t pid = spawn({"import", fifo, "-o", target}, RunSetup().mask(0), dir + "/out", dir + "/err");
        std::vector<std::string> temps;
        for (int i = 0; i < 2000 && temps.empty(); ++i) {
            usleep(5000);
            for (const std::string& name : leftovers(dir)) temps.push_back(name);
        }
        ASSERT_EQ(temps.size(), 1u);
        struct stat st {};
        ASSERT_EQ(stat((dir + "/" + temps[0]).c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 0777, 0600u) << "umask 0";
        kill(pid, sig);
        EXPECT_EQ(wait_status(pid, 30), -1);
        EXPECT_TRUE(leftovers(dir).empty()) << sig;
        EXPECT_EQ(read_file(target), "old");
    }
}

// Names in messages and in the progress bar: control characters and bytes
// that are not UTF-8 as \xNN, very long names cut; in the HTML pages
// control characters as U+FFFD. On a terminal, --color=auto colours unless
// TERM is "dumb".
TEST(Cli, NamesReachNoTerminalAsTheyAre) {
    const std::string evil =
        "a\x1b]0;owned\x07\x1b[2J\nb\x9b"
        "31m.db";
    const std::string shown = "a\\x1b]0;owned\\x07\\x1b[2J\\x0ab\\x9b31m.db";
    std::string dir = temp_path("evil-names");
    fs::create_directories(dir);
    Result missing = dbprint({"print", dir + "/" + evil});
    EXPECT_EQ(missing.status, 2);
    EXPECT_TRUE(contains(missing.err, dir + "/" + shown + ": ")) << missing.err;
    EXPECT_EQ(std::count(missing.err.begin(), missing.err.end(), '\n'), 1) << missing.err;
    EXPECT_FALSE(contains(missing.err, "\x1b")) << missing.err;

    // A key of a JSON document.
    std::string json = dir + "/keys.json";
    write_file(json, "{\"version\": 1, \"records\": [{\"item\": 1, \"\\u001b[31mred\": 5}]}");
    Result key = dbprint({"import", json, "-o", dir + "/keys.db"});
    EXPECT_EQ(key.status, 2);
    EXPECT_TRUE(contains(key.err, "unknown field \"\\u001b[31mred\"")) << key.err;
    EXPECT_FALSE(contains(key.err, "\x1b")) << key.err;

    // A very long name is cut in the middle.
    const std::string long_name = dir + "/" + std::string(3000, 'n') + ".db";
    Result cut = dbprint({"print", long_name});
    EXPECT_EQ(cut.status, 2);
    EXPECT_TRUE(contains(cut.err, "nnn...nnn")) << cut.err.substr(0, 300);
    EXPECT_TRUE(contains(cut.err, "n.db: ")) << cut.err.substr(0, 300);
    EXPECT_LT(cut.err.size(), 400u);

    // The progress bar and the messages of a batch on a terminal.
    std::string db = small_db(evil);
    Result bar = dbprint_on_terminal({"print", "--out-dir", dir + "/reports", db, dir + "/" + evil + "2"}, "xterm");
    EXPECT_EQ(bar.status, 2) << bar.out;
    EXPECT_TRUE(contains(bar.out, shown)) << bar.out;
    EXPECT_FALSE(contains(bar.out, "\x1b]0")) << bar.out;
    EXPECT_FALSE(contains(bar.out, "\x1b[2J")) << bar.out;
    EXPECT_FALSE(contains(bar.out, "\x9b")) << bar.out;

    // HTML pages: no control character of a name reaches the page.
    std::string other = small_db("other.db", "Front desk");
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"print", "--format", "html", db}, {"delta", "--format", "html", other, db}}) {
        Result page = dbprint(args);
        ASSERT_LE(page.status, 1) << page.err;
        EXPECT_TRUE(contains(page.out, "a\xEF\xBF\xBD]0;owned")) << args[0];
        const bool control = std::any_of(page.out.begin(), page.out.end(), [](char c) {
            const auto u = static_cast<unsigned char>(c);
            return (u < 0x20 && c != '\n' && c != '\t') || u == 0x7F;
        });
        EXPECT_FALSE(control) << args[0];
        EXPECT_FALSE(contains(page.out, "\xC2\x9B")) << args[0];
    }

    // --color=auto on a terminal: not for TERM=dumb.
    Result xterm = dbprint_on_terminal({"delta", other, db}, "xterm");
    Result dumb = dbprint_on_terminal({"delta", other, db}, "dumb");
    EXPECT_EQ(xterm.status, 1);
    EXPECT_EQ(dumb.status, 1);
    EXPECT_TRUE(contains(xterm.out, "\x1b[")) << xterm.out.substr(0, 200);
    EXPECT_FALSE(contains(dumb.out, "\x1b[")) << dumb.out.substr(0, 200);
    // Options of a batch without --out-dir say so, on a terminal too.
    Result jobs = dbprint_on_terminal({"delta", "-j", "2", other, db}, "xterm");
    EXPECT_EQ(jobs.status, 2);
    EXPECT_TRUE(contains(jobs.out, "--jobs requires --out-dir")) << jobs.out;
    EXPECT_FALSE(contains(jobs.out, "--summary")) << jobs.out;
}

// Help lines stay within 80 columns, on a wide terminal and in a pipe. A
// usage error points at the help
// of the command given.
TEST(Cli, HelpFitsTheTerminalAndUsageErrorsPointAtIt) {
    for (const char* cmd : {"", "print", "delta", "export", "import"}) {
        std::vector<std::string> args{"--help"};
        if (*cmd) args.insert(args.begin(), cmd);
        const struct {
            Result r;
            size_t limit;
        } runs[] = {{dbprint(args), 80}, {dbprint_on_terminal(args, "xterm", 200), 80}};
        for (const auto& run : runs) {
            EXPECT_EQ(run.r.status, 0) << cmd;
            std::istringstream lines(run.r.out);
            for (std::string line; std::getline(lines, line);) {
                if (!line.empty() && line.back() == '\r') line.pop_back();
                EXPECT_LT(line.size(), run.limit) << cmd << ": " << line;
            }
        }
    }
    for (const char* cmd : {"print", "delta", "export", "import"}) {
        Result r = dbprint({cmd, "--no-such-option"});
        EXPECT_EQ(r.status, 2) << cmd;
        EXPECT_TRUE(contains(r.err, std::string("Run 'dbprint ") + cmd + " --help' for usage.")) << r.err;
    }
    Result top = dbprint({"--no-such-option"});
    EXPECT_EQ(top.status, 2);
    EXPECT_TRUE(contains(top.err, "Run 'dbprint --help' for usage.")) << top.err;
}

// The progress bar of a batch is one line within the terminal's width,
// long names cut in the middle; a terminal that TERM calls dumb gets no
// escape sequence, and standard error that is no terminal no bar at all.
TEST(Cli, ProgressBarFitsTheTerminal) {
    std::vector<std::string> dbs;
    for (int i = 0; i < 4; ++i) {
        dbs.push_back(small_db("site" + std::to_string(i) + "-" + std::string(120, 'n') + "-end.db"));
    }
    const std::string dir = temp_path("progress");
    int run = 0;
    for (const char* term : {"xterm", "dumb"}) {
        for (const unsigned short columns :
             {static_cast<unsigned short>(80), static_cast<unsigned short>(60), static_cast<unsigned short>(30)}) {
            std::vector<std::string> args{"print", "-j", "1", "--out-dir", dir + "/" + std::to_string(++run)};
            args.insert(args.end(), dbs.begin(), dbs.end());
            const Result r = dbprint_on_terminal(args, term, columns);
            const std::string at = std::string(term) + " " + std::to_string(columns) + ": ";
            ASSERT_EQ(r.status, 0) << at << r.out;
            EXPECT_EQ(std::string(term) == "dumb", !contains(r.out, "\x1b")) << at << r.out;
            // Every drawing of the bar (after a carriage return) fits in
            // the line; only the summary ends with a line end.
            const size_t summary = r.out.find("dbprint: printed 4 of 4");
            ASSERT_NE(summary, std::string::npos) << at << r.out;
            const std::string bar = r.out.substr(0, summary);
            EXPECT_FALSE(contains(bar, "\n")) << at << bar;
            size_t longest = 0;
            for (size_t from = 0; from < bar.size();) {
                size_t end = bar.find('\r', from);
                if (end == std::string::npos) end = bar.size();
                std::string drawn = bar.substr(from, end - from);
                if (drawn.rfind("\x1b[K", 0) == 0) drawn.erase(0, 3);
                longest = std::max(longest, drawn.size());
                from = end + 1;
            }
            EXPECT_LT(longest, columns) << at << bar;
            EXPECT_TRUE(contains(bar, "4/4")) << at << bar;
            if (columns >= 60) {
                EXPECT_TRUE(contains(bar, "...")) << at << bar;
                EXPECT_TRUE(contains(bar, "n-end.db")) << at << bar;
            }
        }
    }
    std::vector<std::string> args{"print", "--out-dir", dir + "/piped"};
    args.insert(args.end(), dbs.begin(), dbs.end());
    const Result piped = dbprint(args);
    EXPECT_EQ(piped.status, 0) << piped.err;
    EXPECT_FALSE(contains(piped.err, "\r")) << piped.err;
    EXPECT_FALSE(contains(piped.err, "\x1b")) << piped.err;
}

// A list file gives the databases of a print batch and the pairs of a
// delta batch: a byte-order mark is skipped, a NUL byte refused with its
// line, an endless list refused at a bound.
TEST(Cli, ListFilesOfBatches) {
    std::string a = small_db("listed1.db"), b = small_db("listed2.db", "Front desk");
    std::string dir = temp_path("lists");
    fs::create_directories(dir);
    std::string list = dir + "/dbs.txt";
    write_file(list, "\xEF\xBB\xBF" + a + "\r\n# a comment\n\n" + b + "\n");
    Result r = dbprint({"print", "--out-dir", dir + "/reports", "--list", list});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(contains(r.err, "printed 2 of 2 databases")) << r.err;
    EXPECT_EQ(read_file(dir + "/reports/listed1.txt"), dbprint({"print", a}).out);
    EXPECT_TRUE(fs::exists(dir + "/reports/listed2.txt"));

    std::string pairs = dir + "/pairs.txt";
    write_file(pairs, "\xEF\xBB\xBF" + a + "=" + b + "\n");
    Result d = dbprint({"delta", "--out-dir", dir + "/deltas", "--list", pairs});
    EXPECT_EQ(d.status, 1) << d.err;
    EXPECT_TRUE(fs::exists(dir + "/deltas/listed1--listed2.txt"));

    struct Case {
        std::vector<std::string> args;
        const char* message;
    };
    write_file(list, a + "\n" + b + std::string("\0x", 2) + "\n");
    write_file(pairs, "# pairs\n" + a + "=" + b + std::string("\0", 1) + "\n");
    const Case cases[] = {
        {{"print", "--out-dir", dir + "/r2", "--list", list}, ":2: a NUL byte"},
        {{"delta", "--out-dir", dir + "/d2", "--list", pairs}, ":2: a NUL byte"},
        {{"print", "--list", list, a}, "--list requires --out-dir"},
        {{"print", "--out-dir", dir + "/r3", "--list", dir + "/none"}, "cannot open the list (No such file"},
        {{"print", "--out-dir", dir + "/r3", "--list", dir}, "is a directory, not a list of databases"},
        // An endless list is read up to a bound.
        {{"print", "--out-dir", dir + "/r4", "--list", "/dev/zero"},
         "/dev/zero: cannot read the list (larger than 64 MiB, more than a list of databases holds)"},
        {{"delta", "--out-dir", dir + "/r4", "--list", "/dev/zero"},
         "/dev/zero: cannot read the list (larger than 64 MiB, more than a list of pairs holds)"},
    };
    for (const Case& c : cases) {
        Result bad = dbprint(c.args);
        EXPECT_EQ(bad.status, 2) << c.message;
        EXPECT_TRUE(contains(bad.err, c.message)) << bad.err;
    }
    EXPECT_FALSE(fs::exists(dir + "/r2"));
}

// Import reads at most 64 MiB, refuses a NUL byte where it is, and says
// which file it was reading when memory ran out.
TEST(Cli, ImportRefusesEndlessAndTruncatedInput) {
    std::string dir = temp_path("import-input");
    fs::create_directories(dir);
    std::string out = dir + "/x.db";
    Result zero = dbprint({"import", "/dev/zero", "-o", out}, RunSetup().timeout(60));
    EXPECT_EQ(zero.status, 2) << zero.err;
    EXPECT_TRUE(contains(zero.err, "/dev/zero: cannot read (larger than 64 MiB")) << zero.err;
    Result piped = dbprint({"import", "-", "-o", out}, RunSetup().input("/dev/zero").timeout(60));
    EXPECT_EQ(piped.status, 2) << piped.err;
    EXPECT_TRUE(contains(piped.err, "standard input: cannot read (larger than 64 MiB")) << piped.err;

    std::string nul = dir + "/nul.json";
    write_file(nul, std::string("{\"version\": 1}\n\0{\"records\": 5}", 31));
    Result r = dbprint({"import", nul, "-o", out});
    EXPECT_EQ(r.status, 2);
    EXPECT_TRUE(contains(r.err, nul + ": line 2, column 1: a NUL byte")) << r.err;
    EXPECT_FALSE(fs::exists(out));
    EXPECT_TRUE(leftovers(dir).empty());

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    GTEST_SKIP() << "the sanitizers' shadow memory needs more than the limit";
#else
    // The sample's JSON under memory limits around what it needs: each run
    // imports it or refuses it, and none ends of a signal (a failed
    // allocation while the parse tree is taken down once ended the process).
    // With room for the tool's libraries and its memory reserve (from about
    // 24 MiB on) the refusal names the file.
    for (rlim_t limit = rlim_t{16} << 20; limit <= rlim_t{40} << 20; limit += rlim_t{512} << 10) {
        SCOPED_TRACE(limit >> 10);
        fs::remove(out);
        Result small = dbprint({"import", source_dir() + "/sample/sample.json", "-o", out}, RunSetup().memory(limit));
        ASSERT_TRUE(small.status == 0 || small.status == 2) << small.status << " " << small.err;
        if (small.status == 2) {
            if (limit >= rlim_t{24} << 20) {
                EXPECT_TRUE(contains(small.err, "sample.json: ")) << small.err;
            }
            EXPECT_FALSE(fs::exists(out));
        }
    }
#endif
}

// The JSON outputs carry no C1 control (CSI among them) as it is: names of
// files and of settings write them as \u escapes.
TEST(Cli, JsonOutputsEscapeC1Controls) {
    const std::string c1 =
        "c1\xC2\x9B"
        "31m\xC2\x85";
    const std::string db = small_db(c1 + ".db"), other = small_db("plain.db", "Front desk");
    cdbio::DbBuilder named = testsupport::named_entry_db("Reception");
    named.setting("rate" + c1, 5);
    const std::string settings = temp_path("settings.db");
    ASSERT_TRUE(named.write(settings));
    struct Case {
        std::vector<std::string> args;
        const char* escaped;
    };
    const Case cases[] = {
        {{"delta", "--format", "json", other, db}, "c1\\u009b31m\\u0085.db\""},
        {{"export", settings}, "\"ratec1\\u009b31m\\u0085\": 5"},
    };
    for (const Case& c : cases) {
        Result r = dbprint(c.args);
        EXPECT_LE(r.status, 1) << r.err;
        EXPECT_TRUE(contains(r.out, c.escaped)) << r.out.substr(0, 400);
        EXPECT_FALSE(contains(r.out, "\xC2\x9B")) << c.args[0];
        EXPECT_FALSE(contains(r.out, "\xC2\x85")) << c.args[0];
    }
}

// A database is binary: import writes none to a terminal, as compressors
// refuse to; to a pipe it goes.
TEST(Cli, ImportWritesNoDatabaseToATerminal) {
    const std::string json = temp_path("terminal.json");
    write_file(json, R"({"version": 1, "records": [{"item": 10, "index1": 0, "words": [1]}]})");
    Result tty = dbprint_on_terminal({"import", json, "-o", "-"}, "xterm");
    EXPECT_EQ(tty.status, 2) << tty.out;
    EXPECT_TRUE(contains(tty.out, "a database is not written to a terminal")) << tty.out;
    EXPECT_FALSE(contains(tty.out, "SQLite format")) << tty.out;
    Result piped = dbprint_piped({"import", json, "-o", "-"});
    EXPECT_EQ(piped.status, 0);
    EXPECT_EQ(piped.out.compare(0, 15, "SQLite format 3"), 0);
}

// What an import may build is bounded by the largest database (1 GiB), and
// its memory by a small multiple of the database: 2,000 names of 64 KiB (a
// 131 MB database from 110 KB of JSON) are built in 450 MB of address
// space, 20,000 records of 480 words (20 MB from 20 MB) in 150 MB.
TEST(Cli, ImportMemoryIsBoundedByTheDatabase) {
    const std::string dir = temp_path("import-bounds");
    fs::create_directories(dir);
    auto names = [](int n) {
        std::string json = "{\"version\": 1, \"records\": [";
        for (int i = 0; i < n; ++i) {
            json += (i ? ",\n" : "") + std::string("{\"item\": 55, \"index1\": ") + std::to_string(i % 65536) +
                    ", \"index2\": " + std::to_string(i / 65536) + ", \"name\": \"A\", \"size\": 32767}";
        }
        return json + "]}";
    };
    const std::string huge = dir + "/huge.json", big = dir + "/big.json", out = dir + "/out.db";
    write_file(huge, names(17000));
    Result refused = dbprint({"import", huge, "-o", out});
    EXPECT_EQ(refused.status, 2);
    EXPECT_TRUE(contains(refused.err,
                         "huge.json: line 16385: records[16384]: the records so far make a database "
                         "larger than 1 GiB"))
        << refused.err;
    EXPECT_FALSE(fs::exists(out));

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    GTEST_SKIP() << "the sanitizers' shadow memory needs more than the limit";
#else
    std::string words = "{\"version\": 1, \"records\": [";
    std::string list;
    for (int w = 0; w < 480; ++w) list += w ? ", 1" : "1";
    for (int i = 0; i < 20000; ++i)
        words += (i ? ",\n" : "") + std::string("{\"item\": 2, \"index1\": ") + std::to_string(i) + ", \"words\": [" +
                 list + "]}";
    struct Case {
        std::string json;
        rlim_t memory;
        uintmax_t at_least;  // bytes of the database
        const char* record;  // the last, as export writes it
    };
    const Case cases[] = {
        {names(2000), 450u << 20, 2000u * 65534u,
         R"({"item": 55, "index1": 1999, "index2": 0, "name": "A", "size": 32767})"},
        {words + "]}", 150u << 20, 20000u * 960u, R"({"item": 2, "index1": 19999, "words": [1, 1, 1,)"},
    };
    for (const Case& c : cases) {
        write_file(big, c.json);
        Result built = dbprint({"import", big, "-o", out}, RunSetup().memory(c.memory));
        EXPECT_EQ(built.status, 0) << built.err;
        EXPECT_GT(fs::file_size(out), c.at_least);
        Result printed = dbprint({"export", out});
        EXPECT_EQ(printed.status, 0) << printed.err;
        EXPECT_TRUE(contains(printed.out, c.record)) << c.record;
    }
    fs::remove_all(dir);
#endif
}

// A writable file in a folder that is not: the temporary cannot be made
// beside it, and the message says so.
TEST(Cli, AReadOnlyFolderIsExplained) {
    char dir_template[] = "/tmp/dbprint-ro-XXXXXX";
    ASSERT_NE(mkdtemp(dir_template), nullptr);
    const std::string dir = dir_template;
    chmod(dir.c_str(), 0755);
    const std::string db = dir + "/ro.db", folder = dir + "/locked", target = folder + "/report.txt";
    ASSERT_TRUE(testsupport::named_entry_db("Locked").write(db));
    chmod(db.c_str(), 0644);
    fs::create_directories(folder);
    write_file(target, "old");
    chmod(target.c_str(), 0666);
    chmod(folder.c_str(), 0555);
    RunSetup setup;
    if (geteuid() == 0) setup.as_user(65534);
    Result r = dbprint({"print", db, "-o", target}, setup);
    chmod(folder.c_str(), 0755);
    const std::string kept = read_file(target);
    fs::remove_all(dir);
    if (r.status == 125 || r.status == 127) GTEST_SKIP() << "cannot run the tool as another user here";
    EXPECT_EQ(r.status, 1) << r.err;
    EXPECT_TRUE(contains(r.err, "cannot write the report " + target + " (cannot create a temporary file beside it in " +
                                    folder + ": Permission denied)"))
        << r.err;
    EXPECT_EQ(kept, "old");
}

}  // namespace
