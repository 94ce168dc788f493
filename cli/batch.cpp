// Parallel batches: one forked worker per task, at most jobs at a time. A
// worker sends its message through a pipe and ends with the task's status.
#include "cli/batch.h"

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <map>

#include "cli/jobs.h"

namespace cli {

namespace {

struct Worker {
    size_t task;
    int pipe_fd;
};

void write_all(int fd, const std::string& s) {
    size_t done = 0;
    while (done < s.size()) {
        ssize_t n = write(fd, s.data() + done, s.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return;
        done += static_cast<size_t>(n);
    }
}

std::string read_all(int fd) {
    std::string s;
    char buf[4096];
    for (;;) {
        ssize_t n = read(fd, buf, sizeof buf);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        s.append(buf, static_cast<size_t>(n));
    }
    return s;
}

class Progress {
public:
    Progress(bool on, size_t total) : on_(on), total_(total) {}

    void show(size_t done, const std::string& label) {
        if (!on_) return;
        constexpr size_t kWidth = 30;
        size_t filled = total_ ? done * kWidth / total_ : kWidth;
        std::string bar(filled, '#');
        bar += std::string(kWidth - filled, '.');
        std::string name = label.size() > 40 ? "..." + label.substr(label.size() - 37) : label;
        std::fprintf(stderr, "\r\033[K[%s] %zu/%zu %s", bar.c_str(), done, total_, name.c_str());
        std::fflush(stderr);
    }
    // Clears the bar so that a message can take its line.
    void clear() {
        if (!on_) return;
        std::fputs("\r\033[K", stderr);
    }

private:
    bool on_;
    size_t total_;
};

}  // namespace

BatchResult run_batch(const std::vector<BatchTask>& tasks, int jobs, bool progress) {
    BatchResult result;
    result.status.assign(tasks.size(), kBadInput);
    if (jobs < 1) jobs = 1;
    Progress bar(progress, tasks.size());
    std::map<pid_t, Worker> running;
    size_t next = 0, done = 0;
    bar.show(0, "");

    auto finish = [&](size_t task, int status, const std::string& message) {
        result.status[task] = status;
        ++done;
        if (!message.empty()) {
            bar.clear();
            std::fprintf(stderr, "dbprint: %s\n", message.c_str());
        }
        bar.show(done, tasks[task].label);
    };

    while (next < tasks.size() || !running.empty()) {
        while (next < tasks.size() && running.size() < static_cast<size_t>(jobs)) {
            size_t task = next++;
            int fds[2];
            if (pipe2(fds, O_CLOEXEC) != 0) {
                finish(task, kBadInput, tasks[task].label + ": cannot start a worker (" + std::strerror(errno) + ")");
                continue;
            }
            std::fflush(stdout);
            std::fflush(stderr);
            pid_t pid = fork();
            if (pid == 0) {
                close(fds[0]);
                std::string message;
                int status = tasks[task].run(message);
                write_all(fds[1], message);
                close(fds[1]);
                _exit(status);
            }
            close(fds[1]);
            if (pid < 0) {
                close(fds[0]);
                finish(task, kBadInput, tasks[task].label + ": cannot start a worker (" + std::strerror(errno) + ")");
                continue;
            }
            running[pid] = Worker{task, fds[0]};
        }
        if (running.empty()) break;

        int wstatus = 0;
        pid_t pid = waitpid(-1, &wstatus, 0);
        if (pid < 0) {
            if (errno == EINTR) continue;
            break;
        }
        auto it = running.find(pid);
        if (it == running.end()) continue;
        Worker w = it->second;
        running.erase(it);
        std::string message = read_all(w.pipe_fd);
        close(w.pipe_fd);
        int status;
        if (WIFEXITED(wstatus)) {
            status = WEXITSTATUS(wstatus);
        } else {
            status = kBadInput;
            message = tasks[w.task].label + ": the worker died (" +
                      (WIFSIGNALED(wstatus) ? std::string(strsignal(WTERMSIG(wstatus))) : std::string("unknown")) +
                      ")";
        }
        finish(w.task, status, message);
    }
    bar.clear();
    return result;
}

}  // namespace cli
