// Test host of the Windows batch runner (cli/batch_win32.cpp): builds a
// batch of small tasks from its arguments and runs it, so that its workers
// (this program started again) plan the same batch.
//
//   batch_host JOBS DIR TASK...     TASK: NAME:ACTION[:ARG], or @FILE for
//                                   the tasks in DIR\FILE, one per line
//
// Every task first marks itself active in DIR/active and fails when more
// than JOBS tasks are active at once. Actions:
//   write        writes DIR/NAME.txt through a temporary beside it
//   fail         status 1 and a message
//   meet:OTHER   marks DIR/NAME.here, waits for DIR/OTHER.here, then writes
//   big:N        a message of N bytes
//   die:CODE     leaves a temporary and ends with exit code CODE (hex) without a result
//   hang         leaves a temporary, marks DIR/NAME.hang and sleeps
//   edit:FILE    adds a task to DIR\FILE (a later worker finds another batch)
//   interrupt    waits until every hang task hangs, then sends Ctrl-C to the console
//
// Prints "status:" and the task statuses, and "signal: N" after a stop, on
// standard output; exits with the worst status or 128 + the signal.
#include <windows.h>

#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "cli/batch.h"
#include "cli/output_file.h"
#include "cli/win32_text.h"

namespace {

std::string dir;
int jobs = 1;

using cli::win32::wide;

bool exists(const std::string& path) { return GetFileAttributesW(wide(path).c_str()) != INVALID_FILE_ATTRIBUTES; }

bool put(const std::string& path, const std::string& text) {
    std::ofstream out(path, std::ios::binary);
    out << text;
    return static_cast<bool>(out);
}

// A temporary beside the outputs, named as the tool names its own.
std::string temporary(const std::string& name) {
    return dir + "\\.dbprint-" + std::to_string(GetCurrentProcessId()) + "-" + name;
}

size_t active_count() {
    WIN32_FIND_DATAW found;
    HANDLE h = FindFirstFileW(wide(dir + "\\active\\*").c_str(), &found);
    if (h == INVALID_HANDLE_VALUE) return 0;
    size_t n = 0;
    do {
        n += !(found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY);
    } while (FindNextFileW(h, &found));
    FindClose(h);
    return n;
}

bool wait_for(const std::string& path) {
    for (int i = 0; i < 3000 && !exists(path); ++i) Sleep(10);
    return exists(path);
}

int write_output(const std::string& name, std::string& message) {
    const std::string temp = temporary(name), out = dir + "\\" + name + ".txt";
    if (!put(temp, name + "\n")) {
        message = "cannot write " + temp;
        return 1;
    }
    cli::enter_commit();
    if (!MoveFileExW(wide(temp).c_str(), wide(out).c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
        message = "cannot write " + out;
        return 1;
    }
    return 0;
}

int run_task(const std::string& name, const std::string& action, const std::string& arg,
             const std::vector<std::string>& hangs, std::string& message) {
    const std::string mark = dir + "\\active\\" + name;
    put(mark, "");
    if (const size_t n = active_count(); n > static_cast<size_t>(jobs)) {
        message = name + ": " + std::to_string(n) + " tasks ran at once";
        return 2;
    }
    int status = 0;
    if (action == "write") {
        status = write_output(name, message);
    } else if (action == "fail") {
        message = name + ": failed on purpose";
        status = 1;
    } else if (action == "meet") {
        put(dir + "\\" + name + ".here", "");
        status = wait_for(dir + "\\" + arg + ".here") ? write_output(name, message) : 2;
        if (status == 2) message = name + ": " + arg + " never ran beside it";
    } else if (action == "big") {
        const std::string word = "0123456789 ";
        for (size_t n = std::stoul(arg); message.size() < n;) message += word;
        message.resize(std::stoul(arg));
    } else if (action == "die") {
        put(temporary(name), "unfinished");
        DeleteFileW(wide(mark).c_str());
        TerminateProcess(GetCurrentProcess(), std::stoul(arg, nullptr, 16));
    } else if (action == "hang") {
        put(temporary(name), "unfinished");
        DeleteFileW(wide(mark).c_str());
        put(dir + "\\" + name + ".hang", "");
        Sleep(INFINITE);
    } else if (action == "edit") {
        std::ofstream(dir + "\\" + arg, std::ios::app) << "late:write\n";
        status = write_output(name, message);
    } else if (action == "interrupt") {
        for (const std::string& h : hangs) {
            if (!wait_for(dir + "\\" + h + ".hang")) {
                message = name + ": " + h + " did not hang";
                return 2;
            }
        }
        if (!GenerateConsoleCtrlEvent(CTRL_C_EVENT, 0)) {
            message = name + ": GenerateConsoleCtrlEvent failed (" + std::to_string(GetLastError()) + ")";
            return 2;
        }
        Sleep(INFINITE);
    } else {
        message = name + ": unknown action " + action;
        status = 2;
    }
    DeleteFileW(wide(mark).c_str());
    return status;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fputs("usage: batch_host JOBS DIR TASK...\n", stderr);
        return 2;
    }
    cli::install_cleanup_handlers();
    jobs = std::stoi(argv[1]);
    dir = argv[2];
    CreateDirectoryW(wide(dir + "\\active").c_str(), nullptr);
    std::vector<std::string> words;  // name:action[:argument], one a task
    for (int i = 3; i < argc; ++i) {
        std::string a = argv[i];
        if (a[0] != '@') {
            words.push_back(a);
            continue;
        }
        std::ifstream in(dir + "\\" + a.substr(1));
        for (std::string line; std::getline(in, line);) {
            if (!line.empty()) words.push_back(line);
        }
    }
    struct HostTask {
        std::string name, action, arg;
    };
    std::vector<HostTask> parsed;
    std::vector<std::string> hangs;
    for (const std::string& s : words) {
        const size_t a = s.find(':'), b = s.find(':', a + 1);
        HostTask p{s.substr(0, a), s.substr(a + 1, b == std::string::npos ? std::string::npos : b - a - 1),
                   b == std::string::npos ? std::string() : s.substr(b + 1)};
        if (p.action == "hang") hangs.push_back(p.name);
        parsed.push_back(p);
    }
    std::vector<cli::BatchTask> tasks;
    for (const HostTask& p : parsed) {
        tasks.push_back({p.name, dir + "\\" + p.name + ".txt", [p, hangs](std::string& message) {
                             return run_task(p.name, p.action, p.arg, hangs, message);
                         }});
    }
    const cli::BatchResult r = cli::run_batch(tasks, jobs, false);
    std::printf("status:");
    int worst = 0;
    for (int s : r.status) {
        std::printf(" %d", s);
        worst = std::max(worst, s);
    }
    std::printf("\n");
    if (r.signal) std::printf("signal: %d\n", r.signal);
    return r.signal ? 128 + r.signal : worst;
}
