// The process-wide lock of print runs (dbif/run_lock.h).
#include "dbif/dbif.h"

#if defined(_WIN32)
#include <windows.h>

namespace {
SRWLOCK run_lock = SRWLOCK_INIT;
}  // namespace

void db_lock_runs() { AcquireSRWLockExclusive(&run_lock); }
void db_unlock_runs() { ReleaseSRWLockExclusive(&run_lock); }
#else
#include <mutex>

namespace {
std::mutex run_lock;
}  // namespace

void db_lock_runs() { run_lock.lock(); }
void db_unlock_runs() { run_lock.unlock(); }
#endif
