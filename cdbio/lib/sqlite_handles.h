// Owning handles of the SQLite library: the connection is closed and the
// statement finalized when the handle goes.
#pragma once

#include <sqlite3.h>

#include <memory>

namespace cdbio {

struct DbClose {
    void operator()(sqlite3* db) const { sqlite3_close(db); }
};
struct StmtFinalize {
    void operator()(sqlite3_stmt* st) const { sqlite3_finalize(st); }
};
using Db = std::unique_ptr<sqlite3, DbClose>;
using Stmt = std::unique_ptr<sqlite3_stmt, StmtFinalize>;

}  // namespace cdbio
