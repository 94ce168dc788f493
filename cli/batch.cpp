// Parallel batches: at most jobs forked workers, each of which runs task
// after task as the parent hands them out, so that a process starts once
// per worker, not once per task, and keeps its memory from one report to
// the next. Parent and worker talk through a socket pair: the parent sends
// the number of the next task, the worker answers with the task's status
// and message. The parent reads every socket while it waits, so that no
// message is too long for it.
#include "cli/batch.h"

#include <fcntl.h>
#include <malloc.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <vector>

#include "cli/batch_progress.h"
#include "cli/jobs.h"
#include "cli/output_file.h"
#include "cli/shown.h"

namespace cli {

namespace {

// A worker and the parent's end of its socket. The parent hands it one
// task at a time; busy while the result of task is outstanding.
struct Worker {
    pid_t pid;
    int fd;
    size_t task = 0;
    bool busy = false;
    bool told_to_end = false;  // no more tasks: the parent shut its side
    std::string inbox;         // what the worker wrote that is not taken yet
};

// A task's result on the socket: its status, the length of its message,
// the message. An order: the number of the next task.
constexpr size_t kResultHeader = sizeof(int32_t) + sizeof(uint64_t);

// The stop signals during a batch: the signal, and a pipe that wakes the
// parent's poll.
volatile sig_atomic_t g_stop_signal = 0;
int g_wake[2] = {-1, -1};

extern "C" void stop_batch(int sig) {
    if (!g_stop_signal) g_stop_signal = sig;
    int saved = errno;
    if (g_wake[1] >= 0 && write(g_wake[1], "", 1) < 0) {
        // The pipe is full: the parent is awake already.
    }
    errno = saved;
}

constexpr int kStopSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGPIPE};

// Installs the batch's handlers for the stop signals (unless the caller
// ignores them) and puts the previous ones back at scope exit.
class StopSignals {
public:
    StopSignals() {
        g_stop_signal = 0;
        if (pipe2(g_wake, O_CLOEXEC | O_NONBLOCK) != 0) g_wake[0] = g_wake[1] = -1;
        for (size_t i = 0; i < std::size(kStopSignals); ++i) {
            sigaction(kStopSignals[i], nullptr, &old_[i]);
            if (old_[i].sa_handler == SIG_IGN) continue;
            struct sigaction sa {};
            sa.sa_handler = stop_batch;
            sigemptyset(&sa.sa_mask);
            sigaction(kStopSignals[i], &sa, nullptr);
        }
    }
    ~StopSignals() {
        restore();
        for (int& fd : g_wake) {
            if (fd >= 0) close(fd);
            fd = -1;
        }
    }
    // In a worker: the handlers the process had before the batch, then its own.
    void restore() {
        for (size_t i = 0; i < std::size(kStopSignals); ++i) sigaction(kStopSignals[i], &old_[i], nullptr);
    }

private:
    struct sigaction old_[std::size(kStopSignals)]{};
};

// Reads what the worker wrote into its inbox; false at its end (or when
// the socket broke).
bool read_some(Worker& w) {
    char buf[65536];
    for (;;) {
        ssize_t n = read(w.fd, buf, sizeof buf);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        w.inbox.append(buf, static_cast<size_t>(n));
        return true;
    }
}

// Takes the first whole result out of the inbox; false while there is none.
bool take_result(Worker& w, int& status, std::string& message) {
    if (w.inbox.size() < kResultHeader) return false;
    int32_t s;
    uint64_t length;
    std::memcpy(&s, w.inbox.data(), sizeof s);
    std::memcpy(&length, w.inbox.data() + sizeof s, sizeof length);
    if (w.inbox.size() - kResultHeader < length) return false;
    status = s;
    message.assign(w.inbox, kResultHeader, static_cast<size_t>(length));
    w.inbox.erase(0, kResultHeader + static_cast<size_t>(length));
    return true;
}

int wait_for(pid_t pid) {
    int wstatus = 0;
    while (waitpid(pid, &wstatus, 0) < 0) {
        if (errno != EINTR) return -1;
    }
    return wstatus;
}

// Reads exactly size bytes; false at the end of the socket or on an error.
bool read_fully(int fd, void* data, size_t size) {
    char* p = static_cast<char*>(data);
    while (size > 0) {
        const ssize_t n = read(fd, p, size);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        p += n;
        size -= static_cast<size_t>(n);
    }
    return true;
}

// A worker's memory stays with it from one task to the next: the buffers
// of a report (the file's image, its index, the report) come from the heap
// instead of fresh mappings, and freed, stay for the next one, so that a
// report does not pay a page fault per page of them. Buffers larger than
// the threshold are still mapped and returned each time.
void keep_memory_between_tasks() {
#ifdef __GLIBC__
    constexpr int kKeptBuffer = 4 * 1024 * 1024 * static_cast<int>(sizeof(long));  // glibc's largest
    mallopt(M_MMAP_THRESHOLD, kKeptBuffer);
    mallopt(M_TRIM_THRESHOLD, 2 * kKeptBuffer);
#endif
}

// The worker: runs first, then each task the parent sends, and answers each
// with its status and message; ends when the parent has no more.
[[noreturn]] void serve(int fd, const std::vector<BatchTask>& tasks, size_t first) {
    keep_memory_between_tasks();
    size_t task = first;
    std::string result;
    for (;;) {
        std::string message;
        const int32_t status = tasks[task].run(message);
        const uint64_t length = message.size();
        result.assign(kResultHeader, '\0');
        std::memcpy(result.data(), &status, sizeof status);
        std::memcpy(result.data() + sizeof status, &length, sizeof length);
        result += message;
        if (!write_fd(fd, result.data(), result.size())) _exit(kBadInput);
        // A stop held off since a rename ends the worker now that the
        // parent has the result.
        leave_commit();
        uint64_t next = 0;
        if (!read_fully(fd, &next, sizeof next) || next >= tasks.size()) _exit(kOk);
        task = static_cast<size_t>(next);
    }
}

// Too few descriptors or processes at the moment: wait for a running worker.
bool short_of_resources(int error) { return error == EMFILE || error == ENFILE || error == EAGAIN || error == ENOMEM; }

// One batch: spawn starts workers while there is room, reap collects the
// results of those that answer and hands them the next task, stop ends them
// all on a signal.
class Batch {
public:
    Batch(const std::vector<BatchTask>& tasks, int jobs, bool progress)
        : tasks_(tasks), jobs_(jobs < 1 ? 1 : static_cast<size_t>(jobs)), bar_(progress, tasks.size()) {
        result_.status.assign(tasks.size(), kBadInput);
    }

    BatchResult run() {
        bar_.show(0, "");
        while ((next_ < tasks_.size() || !workers_.empty()) && !g_stop_signal) {
            spawn();
            if (workers_.empty()) continue;
            if (!reap()) break;
        }
        if (g_stop_signal) stop();
        bar_.clear();
        return result_;
    }

private:
    // Starts workers, each with a task of its own, until jobs_ run or every
    // task has started. A task whose worker cannot start fails, unless the
    // system is only short of descriptors or processes while others run:
    // then it waits for them.
    void spawn() {
        while (next_ < tasks_.size() && workers_.size() < jobs_ && !g_stop_signal) {
            int error = 0;
            if (!start(next_, error)) {
                if (short_of_resources(error) && !workers_.empty()) return;
                finish(next_, kBadInput,
                       tasks_[next_].label + ": cannot start a worker (" + std::strerror(error) + ")");
            }
            ++next_;
        }
    }

    // Forks a worker that starts with task; false with the reason (an errno
    // value) in error.
    bool start(size_t task, int& error) {
        int fds[2];
        if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds) != 0) {
            error = errno;
            return false;
        }
        std::fflush(stdout);
        std::fflush(stderr);
        // A stop signal that comes while the worker starts waits until it
        // has the handlers that remove its files.
        sigset_t stops, old_mask;
        sigemptyset(&stops);
        for (int sig : kStopSignals) sigaddset(&stops, sig);
        sigprocmask(SIG_BLOCK, &stops, &old_mask);
        pid_t pid = fork();
        if (pid == 0) {
            stop_signals_.restore();
            install_cleanup_handlers();
            hold_stops_at_commit();
            sigprocmask(SIG_SETMASK, &old_mask, nullptr);
            close(fds[0]);
            for (int fd : g_wake) close(fd);
            for (const Worker& w : workers_) close(w.fd);
            serve(fds[1], tasks_, task);
        }
        error = errno;
        sigprocmask(SIG_SETMASK, &old_mask, nullptr);
        close(fds[1]);
        if (pid < 0) {
            close(fds[0]);
            return false;
        }
        workers_.push_back(Worker{pid, fds[0], task, true, false, std::string()});
        return true;
    }

    // Hands w the next task, or tells it that there is none.
    void hand_out(Worker& w) {
        if (next_ < tasks_.size() && !g_stop_signal) {
            const uint64_t order = next_;
            if (send(w.fd, &order, sizeof order, MSG_NOSIGNAL) == static_cast<ssize_t>(sizeof order)) {
                w.task = next_++;
                w.busy = true;
                return;
            }
            // The worker is gone: the task waits for another.
        }
        shutdown(w.fd, SHUT_WR);
        w.told_to_end = true;
    }

    // Waits until a worker writes or ends, or a stop signal wakes the batch;
    // takes the results that came, and reaps the workers that ended. False
    // when the wait failed.
    bool reap() {
        std::vector<pollfd> polled;
        for (const Worker& w : workers_) polled.push_back(pollfd{w.fd, POLLIN, 0});
        polled.push_back(pollfd{g_wake[0], POLLIN, 0});
        if (poll(polled.data(), polled.size(), -1) < 0) return errno == EINTR;
        // Handled from the last so that erasing keeps the earlier indices.
        for (size_t i = workers_.size(); i-- > 0;) {
            if (polled[i].revents == 0) continue;
            Worker& w = workers_[i];
            const bool open = read_some(w);
            int status;
            std::string message;
            while (w.busy && take_result(w, status, message)) {
                w.busy = false;
                finish(w.task, status, message);
                if (open && !w.told_to_end) hand_out(w);
            }
            if (open) continue;
            Worker ended = std::move(w);
            workers_.erase(workers_.begin() + static_cast<long>(i));
            end(ended);
        }
        return true;
    }

    // A worker whose socket closed: the task it had not answered yet fails
    // with the worker's status, or, when it died, its files are removed.
    void end(Worker& w) {
        close(w.fd);
        const int wstatus = wait_for(w.pid);
        if (!w.busy) return;
        int status = kBadInput;
        std::string message;
        if (wstatus >= 0 && WIFEXITED(wstatus)) {
            status = WEXITSTATUS(wstatus);
        } else {
            remove_temporaries_of(w.pid, tasks_[w.task].output);
        }
        if (!(wstatus >= 0 && WIFEXITED(wstatus)) && !g_stop_signal) {
            message = tasks_[w.task].label + ": the worker died (" +
                      (wstatus >= 0 && WIFSIGNALED(wstatus) ? std::string(strsignal(WTERMSIG(wstatus)))
                                                            : std::string(std::strerror(errno))) +
                      ")";
        }
        finish(w.task, status, message);
    }

    // Each worker removes its unfinished file as it ends of the signal; one
    // that has renamed its output holds the signal off until it has sent its
    // result, which counts. A worker that outlives the signal (the caller
    // ignores it) finishes its task and finds no next one.
    void stop() {
        for (Worker& w : workers_) {
            kill(w.pid, SIGTERM);
            shutdown(w.fd, SHUT_WR);
        }
        for (Worker& w : workers_) {
            int status;
            std::string message;
            for (;;) {
                while (w.busy && take_result(w, status, message)) {
                    w.busy = false;
                    result_.status[w.task] = status;
                }
                if (!read_some(w)) break;
            }
            close(w.fd);
            const int wstatus = wait_for(w.pid);
            if (!w.busy) continue;
            if (wstatus >= 0 && WIFEXITED(wstatus)) {
                result_.status[w.task] = WEXITSTATUS(wstatus);
            } else {
                remove_temporaries_of(w.pid, tasks_[w.task].output);
            }
        }
        result_.signal = g_stop_signal;
    }

    void finish(size_t task, int status, const std::string& message) {
        result_.status[task] = status;
        ++done_;
        if (!message.empty()) {
            bar_.clear();
            say(message);
        }
        bar_.show(done_, tasks_[task].label);
    }

    const std::vector<BatchTask>& tasks_;
    const size_t jobs_;
    BatchResult result_;
    BatchProgress bar_;
    StopSignals stop_signals_;
    std::vector<Worker> workers_;
    size_t next_ = 0, done_ = 0;
};

}  // namespace

BatchResult run_batch(const std::vector<BatchTask>& tasks, int jobs, bool progress) {
    return Batch(tasks, jobs, progress).run();
}

}  // namespace cli
