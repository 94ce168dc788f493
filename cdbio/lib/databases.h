// Database access library (the C++ side of include/cdbio.h): opens database
// files and serves their reads.
// A database file is an SQLite file (application id 0x56504442, version 1)
// that is loaded whole into memory at open; the file is never written.
#pragma once

#include <cstdint>
#include <string>

#include "dbif/dbif.h"

namespace cdbio {

inline constexpr int32_t kApplicationId = 0x56504442;
inline constexpr int32_t kUserVersion = 1;

// Opens the database file at path. On success stores a nonzero handle and
// returns true; on failure stores a message that names the file and the
// reason and returns false.
bool db_open(const std::string& path, uint32_t& handle, std::string& error);

// Closes an open database; unknown handles are ignored. A handle that is
// selected at that moment is deselected. Waits for a print run in progress
// (the run lock), so it must not be called from inside one. Opens and
// closes are safe from any thread.
void db_close(uint32_t handle);

// Number of databases open at the moment.
size_t db_open_count();

}  // namespace cdbio
