// The version line of the tool.
#include "cli/version.h"

#include <sqlite3.h>

#include "dbprint_version.h"

namespace cli {

std::string version_text() {
    // sqlite3_libversion: the library loaded at run time, which may be newer
    // than the header the tool was built with.
    return std::string("dbprint ") + DBPRINT_VERSION + " (SQLite " + sqlite3_libversion() + ")";
}

}  // namespace cli
