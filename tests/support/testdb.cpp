/*
 * Gives tests their files, fixture databases and printed text. Paths come from one directory per
 * process, made at the first request and removed when statics are destroyed. A TestDb writes its
 * builder to such a path, opens it and holds the handle until its own destruction; select makes it
 * the database that later reads use. Printed lines are copied out of the engine's shared line
 * buffer.
 */
#include "testdb.h"

#include <gtest/gtest.h>
#include <sqlite3.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <vector>

#include "cdbio/lib/databases.h"
#include "dbprint.h"
#include "engine/sections.h"
#include "core/line.h"
#include "core/run_state.h"

namespace testsupport {

namespace {
struct TempDir {
    std::filesystem::path dir;
    TempDir() {
        std::string templ = (std::filesystem::temp_directory_path() / "dbprint-test-XXXXXX").string();
        // mkdtemp replaces the X characters in place, so templ holds the real directory name only
        // after this call.
        if (mkdtemp(templ.data()) == nullptr) std::abort();
        dir = templ;
    }
    ~TempDir() {
        // With an error code remove_all reports a failed removal there instead of throwing out of
        // a destructor.
        std::error_code ec;
        std::filesystem::remove_all(dir, ec);
    }
};

TempDir& temp_dir() {
    static TempDir d;
    return d;
}
std::atomic<unsigned> counter{0};
}  // namespace

std::string temp_path(const std::string& name) {
    // The running number keeps two requests for the same name apart: 0-report.txt, then
    // 1-report.txt.
    return (temp_dir().dir / (std::to_string(counter++) + "-" + name)).string();
}

std::string read_file(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

void write_file(const std::string& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary);
    out << bytes;
}

void exec_sql(const std::string& path, const std::string& sql) {
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(path.c_str(), &db), SQLITE_OK);
    char* msg = nullptr;
    EXPECT_EQ(sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &msg), SQLITE_OK) << (msg ? msg : "") << "\n" << sql;
    sqlite3_free(msg);
    sqlite3_close(db);
}

cdbio::DbBuilder named_entry_db(const std::string& entry_name) {
    constexpr uint16_t none = 0xFFFF;
    cdbio::DbBuilder b;
    b.words(10, 0, none, {1});
    b.words(56, 0, none, {0x20, 0x0F});
    std::vector<uint16_t> w;
    // Reading the characters as unsigned keeps high ones small: 0xE4 becomes the word 0x00E4,
    // where a signed char would give 0xFFE4.
    for (unsigned char c : entry_name) w.push_back(c);
    w.push_back(0xFFFF);
    b.words(55, 0, none, w);
    b.setting("country_code", 1);
    return b;
}

TestDb::TestDb(const cdbio::DbBuilder& b) : path_(temp_path("fixture.db")) {
    std::string error;
    if (!b.write(path_, &error)) {
        ADD_FAILURE() << "cannot write fixture: " << error;
        return;
    }
    if (!cdbio::db_open(path_, handle_, error)) ADD_FAILURE() << "cannot open fixture: " << error;
}

TestDb::~TestDb() {
    // A fixture that could not be written still has handle 0 and nothing to close.
    if (handle_ != 0) cdbio::db_close(handle_);
}

void TestDb::select() const { set_db_ptr(handle_); }

std::string print_report(uint32_t handle, int mode) {
    std::string out = temp_path("report.txt");
    EXPECT_EQ(PrintVOD(mode, handle, out.c_str()), 1);
    return read_file(out);
}

std::string line_text() {
    const EngineState& e = engine();
    return std::string(reinterpret_cast<const char*>(e.line), e.line_len);
}

std::string line_of(const std::function<void()>& f) {
    clear_line();
    f();
    std::string s = line_text();
    clear_line();
    return s;
}

uint16_t run_entry(uint16_t section) {
    const uint16_t* list = run_list();
    const uint16_t* end = list + run_list_size();
    const uint16_t* it = std::find(list, end, section);
    if (it == end) {
        ADD_FAILURE() << "section " << section << " is not in the run's list";
        return 0;
    }
    // The distance from the list's start is the index of the first match: in a list 4, 9, 9
    // section 9 gives 1.
    return static_cast<uint16_t>(it - list);
}

}  // namespace testsupport
