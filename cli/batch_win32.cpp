// Parallel batches on Windows. A process cannot run a function of another,
// so a worker is this program started again with the same command line;
// the variable DBPRINT_BATCH_WORKER tells it which task of the batch is its
// own and which inherited pipe takes its result. The worker plans the same
// batch, runs that task alone, writes its status and message to the pipe
// and exits. The parent waits for its workers and for the console's Ctrl-C,
// Ctrl-Break or close, which stops the batch: the parent ends the workers
// and removes what they left beside their outputs.
#include <windows.h>

#include <algorithm>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cwchar>
#include <exception>
#include <memory>
#include <string>
#include <vector>

#include "cli/batch.h"
#include "cli/batch_progress.h"
#include "cli/jobs.h"
#include "cli/output_file.h"
#include "cli/shown.h"
#include "cli/win32_text.h"

namespace cli {

namespace {

constexpr wchar_t kWorkerVariable[] = L"DBPRINT_BATCH_WORKER";

// One wait covers at most MAXIMUM_WAIT_OBJECTS handles: the workers and the
// stop event.
constexpr size_t kMaxWorkers = MAXIMUM_WAIT_OBJECTS - 1;

// A worker's result on its pipe: the status in four bytes (least significant
// first), then the message. Fewer bytes: it ended before its task did.
constexpr size_t kStatusBytes = 4;

// What a worker's plan must match: the labels and outputs of all tasks
// (FNV-1a; neither holds a NUL, which ends each).
uint64_t batch_key(const std::vector<BatchTask>& tasks) {
    uint64_t h = 14695981039346656037ull;
    const auto mix = [&h](const std::string& s) {
        for (char c : s) h = (h ^ static_cast<unsigned char>(c)) * 1099511628211ull;
        h *= 1099511628211ull;
    };
    for (const BatchTask& t : tasks) {
        mix(t.label);
        mix(t.output);
    }
    return h;
}

using win32::error_text;

// How a worker ended that did not report: the exception codes it may die
// of, by name; anything else by its exit status.
constexpr struct {
    DWORD code;
    const char* name;
} kExceptions[] = {
    {0xC0000005, "access violation"},         {0xC000001D, "illegal instruction"}, {0xC0000017, "out of memory"},
    {0xC0000094, "integer division by zero"}, {0xC00000FD, "stack overflow"},      {0xC000013A, "ended by Ctrl-C"},
    {0xC0000409, "stack buffer overrun"},     {0xC0000374, "heap corruption"},
};

std::string ending_of(DWORD code) {
    char hex[16];
    std::snprintf(hex, sizeof hex, "0x%08lX", static_cast<unsigned long>(code));
    for (const auto& e : kExceptions) {
        if (e.code == code) return std::string("the worker died (") + e.name + ", " + hex + ")";
    }
    if (code >= 0xC0000000) return std::string("the worker died (exception ") + hex + ")";
    return "the worker ended without its result (exit status " + std::to_string(code) + ")";
}

bool write_all(HANDLE h, const std::string& bytes) {
    size_t done = 0;
    while (done < bytes.size()) {
        DWORD n = 0;
        const DWORD chunk = static_cast<DWORD>(std::min<size_t>(bytes.size() - done, 1 << 20));
        if (!WriteFile(h, bytes.data() + done, chunk, &n, nullptr) || n == 0) return false;
        done += n;
    }
    return true;
}

// ---- The worker ----

struct Order {
    size_t task = 0, count = 0;
    uint64_t key = 0;
    HANDLE report = nullptr;
    HANDLE commit_lock = nullptr;
};

bool parse_number(const wchar_t*& p, uint64_t& value) {
    wchar_t* end = nullptr;
    value = std::wcstoull(p, &end, 10);
    if (end == p) return false;
    p = end;
    return true;
}

// This process's order as a worker, read once (and taken from the
// environment, so that nothing the task starts inherits it).
bool worker_order(Order& order) {
    wchar_t text[128];
    const DWORD n = GetEnvironmentVariableW(kWorkerVariable, text, std::size(text));
    if (n == 0) return false;
    SetEnvironmentVariableW(kWorkerVariable, nullptr);
    if (n >= std::size(text)) return false;
    const wchar_t* p = text;
    uint64_t task, count, key, report, lock;
    if (!parse_number(p, task) || !parse_number(p, count) || !parse_number(p, key) || !parse_number(p, report) ||
        !parse_number(p, lock) || *p != L'\0') {
        return false;
    }
    const HANDLE h = reinterpret_cast<HANDLE>(static_cast<uintptr_t>(report));
    if (GetFileType(h) != FILE_TYPE_PIPE) return false;
    order = {static_cast<size_t>(task), static_cast<size_t>(count), key, h,
             reinterpret_cast<HANDLE>(static_cast<uintptr_t>(lock))};
    return true;
}

// The console's Ctrl-C and Ctrl-Break reach every process on it; in a worker
// the parent answers them, so that the batch stops in one place.
BOOL WINAPI leave_to_parent(DWORD event) { return event == CTRL_C_EVENT || event == CTRL_BREAK_EVENT; }

[[noreturn]] void run_worker(const std::vector<BatchTask>& tasks, const Order& order) {
    SetConsoleCtrlHandler(leave_to_parent, TRUE);
    set_commit_lock(order.commit_lock);
    std::string message;
    int status = kBadInput;
    if (order.count != tasks.size() || order.task >= tasks.size() || order.key != batch_key(tasks)) {
        message = "a worker found other tasks (the batch's list changed while it ran); task " +
                  std::to_string(order.task + 1) + " was not run";
    } else {
        try {
            status = tasks[order.task].run(message);
        } catch (const std::exception& e) {
            message = tasks[order.task].label + ": " + e.what();
            status = kBadInput;
        }
    }
    std::string result(kStatusBytes, '\0');
    for (size_t i = 0; i < kStatusBytes; ++i) result[i] = static_cast<char>(static_cast<uint32_t>(status) >> (8 * i));
    result += message;
    write_all(order.report, result);
    leave_commit();
    std::fflush(stdout);
    std::fflush(stderr);
    _exit(status);
}

// ---- The parent ----

struct Worker {
    size_t task = 0;
    HANDLE process = nullptr;
    DWORD pid = 0;
    HANDLE pipe = nullptr;    // the read end of the worker's result
    HANDLE reader = nullptr;  // the thread that reads it
    std::string result;
    bool result_lost = false;  // no memory for it
};

DWORD WINAPI read_result(void* arg) {
    Worker& w = *static_cast<Worker*>(arg);
    char buf[65536];
    DWORD n = 0;
    while (ReadFile(w.pipe, buf, sizeof buf, &n, nullptr) && n > 0) {
        try {
            w.result.append(buf, n);
        } catch (const std::bad_alloc&) {
            w.result_lost = true;  // read on, so that the worker can end
        }
    }
    return 0;
}

// The stop of a batch: the signal it stands for, an event that wakes the
// parent's wait, and one that the handler of a closing console waits for
// (Windows ends the process when that handler returns). Made once and kept,
// since a handler may still run when the batch is over.
volatile LONG g_stop_signal = 0;
HANDLE g_stop_event = nullptr;
HANDLE g_commit_lock = nullptr;  // inherited: see set_commit_lock
HANDLE g_cleaned_event = nullptr;

// Ctrl-C and Ctrl-Break stand for SIGINT and SIGBREAK; the console's close,
// a log-off and a shutdown for SIGTERM.
BOOL WINAPI stop_batch(DWORD event) {
    const bool interrupt = event == CTRL_C_EVENT || event == CTRL_BREAK_EVENT;
    const int sig = event == CTRL_C_EVENT ? SIGINT : event == CTRL_BREAK_EVENT ? SIGBREAK : SIGTERM;
    InterlockedCompareExchange(&g_stop_signal, sig, 0);
    SetEvent(g_stop_event);
    if (!interrupt) WaitForSingleObject(g_cleaned_event, 4000);
    return TRUE;
}

bool stopped() { return g_stop_signal != 0; }

class StopHandler {
public:
    StopHandler() {
        if (!g_stop_event) g_stop_event = CreateEventW(nullptr, TRUE, FALSE, nullptr);
        if (!g_cleaned_event) g_cleaned_event = CreateEventW(nullptr, TRUE, FALSE, nullptr);
        if (!g_commit_lock) {
            SECURITY_ATTRIBUTES inherited{sizeof inherited, nullptr, TRUE};
            g_commit_lock = CreateMutexW(&inherited, FALSE, nullptr);
        }
        g_stop_signal = 0;
        ResetEvent(g_stop_event);
        ResetEvent(g_cleaned_event);
        SetConsoleCtrlHandler(stop_batch, TRUE);
    }
    ~StopHandler() {
        SetConsoleCtrlHandler(stop_batch, FALSE);
        SetEvent(g_cleaned_event);
    }
};

std::wstring module_path() {
    std::wstring path(MAX_PATH, L'\0');
    for (;;) {
        const DWORD n = GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
        if (n == 0) return std::wstring();
        if (n < path.size()) {
            path.resize(n);
            return path;
        }
        path.resize(path.size() * 2);
    }
}

// Too few resources at the moment: wait for a running worker and try again.
bool short_of_resources(DWORD error) {
    return error == ERROR_NOT_ENOUGH_MEMORY || error == ERROR_OUTOFMEMORY || error == ERROR_NO_SYSTEM_RESOURCES ||
           error == ERROR_COMMITMENT_LIMIT || error == ERROR_TOO_MANY_OPEN_FILES || error == ERROR_MAX_THRDS_REACHED;
}

// Starts the worker of w.task; false with the system's error code.
bool start_worker(Worker& w, const std::wstring& program, const std::vector<BatchTask>& tasks, uint64_t key,
                  DWORD& error) {
    SECURITY_ATTRIBUTES inherited{sizeof inherited, nullptr, TRUE};
    HANDLE read_end = nullptr, write_end = nullptr;
    if (!CreatePipe(&read_end, &write_end, &inherited, 0)) {
        error = GetLastError();
        return false;
    }
    SetHandleInformation(read_end, HANDLE_FLAG_INHERIT, 0);
    const std::wstring order = std::to_wstring(w.task) + L" " + std::to_wstring(tasks.size()) + L" " +
                               std::to_wstring(key) + L" " +
                               std::to_wstring(static_cast<uint64_t>(reinterpret_cast<uintptr_t>(write_end))) + L" " +
                               std::to_wstring(static_cast<uint64_t>(reinterpret_cast<uintptr_t>(g_commit_lock)));
    std::wstring command_line = GetCommandLineW();
    STARTUPINFOW si{};
    si.cb = sizeof si;
    PROCESS_INFORMATION pi{};
    std::fflush(stdout);
    std::fflush(stderr);
    // The workers start one at a time, so that the write end of this pipe is
    // the only one a worker inherits (and its end of file the worker's end).
    SetEnvironmentVariableW(kWorkerVariable, order.c_str());
    const BOOL started =
        CreateProcessW(program.c_str(), command_line.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr, &si, &pi);
    error = GetLastError();
    SetEnvironmentVariableW(kWorkerVariable, nullptr);
    CloseHandle(write_end);
    if (!started) {
        CloseHandle(read_end);
        return false;
    }
    CloseHandle(pi.hThread);
    w.process = pi.hProcess;
    w.pid = pi.dwProcessId;
    w.pipe = read_end;
    w.reader = CreateThread(nullptr, 128 * 1024, read_result, &w, 0, nullptr);
    if (!w.reader) {
        error = GetLastError();
        TerminateProcess(w.process, kBadInput);
        WaitForSingleObject(w.process, INFINITE);
        CloseHandle(w.process);
        CloseHandle(w.pipe);
        return false;
    }
    return true;
}

// Waits for a worker that has ended (or is ending) and for its result;
// removes its temporaries unless it reported. True when it reported.
bool collect(Worker& w, const BatchTask& task, int& status, std::string& message) {
    WaitForSingleObject(w.process, INFINITE);
    WaitForSingleObject(w.reader, INFINITE);
    CloseHandle(w.reader);
    CloseHandle(w.pipe);
    DWORD code = 0;
    if (!GetExitCodeProcess(w.process, &code)) code = static_cast<DWORD>(-1);
    const bool reported = w.result.size() >= kStatusBytes;
    if (reported) {
        uint32_t s = 0;
        for (size_t i = 0; i < kStatusBytes; ++i) s |= uint32_t{static_cast<unsigned char>(w.result[i])} << (8 * i);
        status = static_cast<int>(s);
        message = w.result.substr(kStatusBytes);
        if (w.result_lost) message += (message.empty() ? "" : " ") + std::string("(more of the message was lost)");
    } else {
        status = kBadInput;
        // The process handle is still open: its id is not yet anybody else's.
        remove_temporaries_of(static_cast<pid_t>(w.pid), task.output);
        message = task.label + ": " + ending_of(code);
    }
    CloseHandle(w.process);
    return reported;
}

}  // namespace

BatchResult run_batch(const std::vector<BatchTask>& tasks, int jobs, bool progress) {
    if (Order order; worker_order(order)) run_worker(tasks, order);

    BatchResult result;
    result.status.assign(tasks.size(), kBadInput);
    size_t limit = jobs < 1 ? 1 : std::min(static_cast<size_t>(jobs), kMaxWorkers);
    BatchProgress bar(progress, tasks.size());
    StopHandler stop;
    const std::wstring program = module_path();
    const uint64_t key = batch_key(tasks);
    std::vector<std::unique_ptr<Worker>> running;
    size_t next = 0, done = 0;
    bar.show(0, "");

    auto finish = [&](size_t task, int status, const std::string& message) {
        result.status[task] = status;
        ++done;
        if (!message.empty()) {
            bar.clear();
            say(message);
        }
        bar.show(done, tasks[task].label);
    };

    while ((next < tasks.size() || !running.empty()) && !stopped()) {
        while (next < tasks.size() && running.size() < limit && !stopped()) {
            auto w = std::make_unique<Worker>();
            w->task = next;
            DWORD error = 0;
            if (!start_worker(*w, program, tasks, key, error)) {
                if (short_of_resources(error) && !running.empty()) break;
                finish(next, kBadInput, tasks[next].label + ": cannot start a worker (" + error_text(error) + ")");
                ++next;
                continue;
            }
            ++next;
            running.push_back(std::move(w));
        }
        if (running.empty()) continue;

        std::vector<HANDLE> waited;
        for (const auto& w : running) waited.push_back(w->process);
        waited.push_back(g_stop_event);
        const DWORD r = WaitForMultipleObjects(static_cast<DWORD>(waited.size()), waited.data(), FALSE, INFINITE);
        if (r == WAIT_FAILED) {
            // Nothing to wait with: the batch cannot go on.
            InterlockedCompareExchange(&g_stop_signal, SIGTERM, 0);
            break;
        }
        // Every worker that has ended, from the last so that erasing keeps
        // the earlier indices.
        for (size_t i = running.size(); i-- > 0;) {
            if (WaitForSingleObject(running[i]->process, 0) != WAIT_OBJECT_0) continue;
            std::unique_ptr<Worker> w = std::move(running[i]);
            running.erase(running.begin() + static_cast<long>(i));
            int status = kBadInput;
            std::string message;
            const bool reported = collect(*w, tasks[w->task], status, message);
            // A worker that the stop ended says nothing of it.
            if (!reported && stopped()) message.clear();
            finish(w->task, status, message);
        }
    }
    if (stopped()) {
        // A worker that renamed an output reports it before it is ended;
        // the others wait for the lock until they are.
        const DWORD locked = g_commit_lock ? WaitForSingleObject(g_commit_lock, 30000) : WAIT_FAILED;
        const bool held = locked == WAIT_OBJECT_0 || locked == WAIT_ABANDONED;
        for (const auto& w : running) TerminateProcess(w->process, 128 + SIGINT);
        for (const auto& w : running) {
            int status = kBadInput;
            std::string message;
            // One that finished its task before the end keeps its status.
            if (collect(*w, tasks[w->task], status, message)) result.status[w->task] = status;
        }
        if (held) ReleaseMutex(g_commit_lock);
        result.signal = static_cast<int>(g_stop_signal);
    }
    bar.clear();
    return result;
}

}  // namespace cli
