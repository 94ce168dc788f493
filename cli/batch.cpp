// Parallel batches: one forked worker per task, at most jobs at a time. A
// worker sends its message through a pipe and ends with the task's status;
// the parent reads every pipe while it waits, so that no message is too
// long for it.
#include "cli/batch.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <vector>

#include "cli/batch_progress.h"
#include "cli/jobs.h"
#include "cli/output_file.h"
#include "cli/shown.h"

namespace cli {

namespace {

struct Worker {
    pid_t pid;
    size_t task;
    int pipe_fd;
    std::string message;
};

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

bool read_some(Worker& w) {
    char buf[65536];
    for (;;) {
        ssize_t n = read(w.pipe_fd, buf, sizeof buf);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;  // end of the message (or a broken pipe)
        w.message.append(buf, static_cast<size_t>(n));
        return true;
    }
}

int wait_for(pid_t pid) {
    int wstatus = 0;
    while (waitpid(pid, &wstatus, 0) < 0) {
        if (errno != EINTR) return -1;
    }
    return wstatus;
}

// Too few descriptors or processes at the moment: wait for a running worker.
bool short_of_resources(int error) { return error == EMFILE || error == ENFILE || error == EAGAIN || error == ENOMEM; }

// One batch: spawn starts workers while there is room, reap collects the
// messages and statuses of those that end, stop ends them all on a signal.
class Batch {
public:
    Batch(const std::vector<BatchTask>& tasks, int jobs, bool progress)
        : tasks_(tasks), jobs_(jobs < 1 ? 1 : static_cast<size_t>(jobs)), bar_(progress, tasks.size()) {
        result_.status.assign(tasks.size(), kBadInput);
    }

    BatchResult run() {
        bar_.show(0, "");
        while ((next_ < tasks_.size() || !running_.empty()) && !g_stop_signal) {
            spawn();
            if (running_.empty()) continue;
            if (!reap()) break;
        }
        if (g_stop_signal) stop();
        bar_.clear();
        return result_;
    }

private:
    // Starts workers until jobs_ run or every task has started. A task whose
    // worker cannot start fails, unless the system is only short of
    // descriptors or processes while others run: then it waits for them.
    void spawn() {
        while (next_ < tasks_.size() && running_.size() < jobs_ && !g_stop_signal) {
            int error = 0;
            if (!start(next_, error)) {
                if (short_of_resources(error) && !running_.empty()) return;
                finish(next_, kBadInput,
                       tasks_[next_].label + ": cannot start a worker (" + std::strerror(error) + ")");
            }
            ++next_;
        }
    }

    // Forks the worker of task; false with the reason (an errno value) in error.
    bool start(size_t task, int& error) {
        int fds[2];
        if (pipe2(fds, O_CLOEXEC) != 0) {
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
            for (const Worker& w : running_) close(w.pipe_fd);
            std::string message;
            int status = tasks_[task].run(message);
            write_fd(fds[1], message.data(), message.size());
            _exit(status);
        }
        error = errno;
        sigprocmask(SIG_SETMASK, &old_mask, nullptr);
        close(fds[1]);
        if (pid < 0) {
            close(fds[0]);
            return false;
        }
        running_.push_back(Worker{pid, task, fds[0], std::string()});
        return true;
    }

    // Waits until a worker writes or ends, or a stop signal wakes the batch,
    // and reaps the workers that ended. False when the wait failed.
    bool reap() {
        std::vector<pollfd> polled;
        for (const Worker& w : running_) polled.push_back(pollfd{w.pipe_fd, POLLIN, 0});
        polled.push_back(pollfd{g_wake[0], POLLIN, 0});
        if (poll(polled.data(), polled.size(), -1) < 0) return errno == EINTR;
        // Handled from the last so that erasing keeps the earlier indices.
        for (size_t i = running_.size(); i-- > 0;) {
            if (polled[i].revents == 0 || read_some(running_[i])) continue;
            Worker w = std::move(running_[i]);
            running_.erase(running_.begin() + static_cast<long>(i));
            end(w);
        }
        return true;
    }

    // A worker that closed its pipe: its status, or the files it left when
    // it died.
    void end(Worker& w) {
        close(w.pipe_fd);
        int wstatus = wait_for(w.pid);
        int status = kBadInput;
        if (wstatus >= 0 && WIFEXITED(wstatus)) {
            status = WEXITSTATUS(wstatus);
        } else {
            remove_temporaries_of(w.pid, tasks_[w.task].output);
        }
        if (!(wstatus >= 0 && WIFEXITED(wstatus)) && !g_stop_signal) {
            w.message = tasks_[w.task].label + ": the worker died (" +
                        (wstatus >= 0 && WIFSIGNALED(wstatus) ? std::string(strsignal(WTERMSIG(wstatus)))
                                                              : std::string(std::strerror(errno))) +
                        ")";
        }
        finish(w.task, status, w.message);
    }

    // Each worker removes its unfinished file as it ends of the signal; one
    // that has renamed its output holds the signal off until it has ended,
    // and keeps the status it ends with.
    void stop() {
        for (const Worker& w : running_) kill(w.pid, SIGTERM);
        for (const Worker& w : running_) {
            close(w.pipe_fd);
            const int wstatus = wait_for(w.pid);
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
    std::vector<Worker> running_;
    size_t next_ = 0, done_ = 0;
};

}  // namespace

BatchResult run_batch(const std::vector<BatchTask>& tasks, int jobs, bool progress) {
    return Batch(tasks, jobs, progress).run();
}

}  // namespace cli
