// Helpers for tests: temporary files, fixture databases, printing into a string.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "cdbio/tools/builder.h"

namespace testsupport {

// A fresh path inside this process's temporary directory (removed at exit).
std::string temp_path(const std::string& name);

std::string read_file(const std::string& path);
void write_file(const std::string& path, const std::string& bytes);

// Runs SQL on the SQLite file at path (created when missing); fails the
// current test when a statement fails.
void exec_sql(const std::string& path, const std::string& sql);

// A small database: language usa, entry 0 with call number 200 and the given
// name (ISO-8859-1, one character per word).
cdbio::DbBuilder named_entry_db(const std::string& entry_name);

// A database built from a builder, written to a temporary file and opened;
// closed again at destruction. Fails the current test when it cannot open.
class TestDb {
public:
    explicit TestDb(const cdbio::DbBuilder& b);
    ~TestDb();
    TestDb(const TestDb&) = delete;
    TestDb& operator=(const TestDb&) = delete;

    uint32_t handle() const { return handle_; }
    const std::string& path() const { return path_; }
    // Selects this database for the reads of the library.
    void select() const;

private:
    std::string path_;
    uint32_t handle_ = 0;
};

// Runs PrintVOD on an open database and returns the report's bytes.
std::string print_report(uint32_t handle, int mode = 0);

// The line under construction of the engine in progress.
std::string line_text();

// The line that f appends to an empty line; the line is empty again after.
std::string line_of(const std::function<void()>& f);

// The position of section s in the list of the run (the list prepare_run
// chose). Fails the current test, and gives 0, when s is not in that list.
uint16_t run_entry(uint16_t section);

}  // namespace testsupport
