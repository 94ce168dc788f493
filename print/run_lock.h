// One print run at a time: the engine's state is global, so the entry points
// hold this process-wide lock for the whole call. Overlapping calls from
// several threads then run one after the other instead of corrupting a run.
#pragma once

#if defined(_WIN32)
#include <windows.h>

class RunLock {
public:
    RunLock() { AcquireSRWLockExclusive(&lock_); }
    ~RunLock() { ReleaseSRWLockExclusive(&lock_); }
    RunLock(const RunLock&) = delete;
    RunLock& operator=(const RunLock&) = delete;

private:
    static inline SRWLOCK lock_ = SRWLOCK_INIT;
};
#else
#include <mutex>

class RunLock {
public:
    RunLock() : guard_(mutex()) {}

private:
    static std::mutex& mutex() {
        static std::mutex m;
        return m;
    }
    std::lock_guard<std::mutex> guard_;
};
#endif
