// One print run at a time: the entry points hold this process-wide lock for
// the whole call, and closing a database waits for it, so that overlapping
// calls from several threads run one after the other instead of corrupting
// a run or losing the database under it. The lock itself lives in the
// database access library (db_lock_runs), so that it is one lock however
// the libraries are linked.
#pragma once

#include "dbif/dbif.h"

class RunLock {
public:
    RunLock() { db_lock_runs(); }
    ~RunLock() { db_unlock_runs(); }
    RunLock(const RunLock&) = delete;
    RunLock& operator=(const RunLock&) = delete;
};
