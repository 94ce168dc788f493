// What `dbprint --version` prints.
#pragma once

#include <string>

namespace cli {

// "dbprint 1.0.0 (SQLite 3.40.1)": the tool's version and that of the
// SQLite library it runs with.
std::string version_text();

}  // namespace cli
