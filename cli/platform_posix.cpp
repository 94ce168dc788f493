// The tool's dealings with a POSIX system (cli/platform.h).
#include <sys/ioctl.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "cli/platform.h"

namespace cli {

// The bytes of argv are copied as they come, program name first; nothing is converted or checked
// as UTF-8 here.
std::vector<std::string> utf8_arguments(int argc, char** argv) { return std::vector<std::string>(argv, argv + argc); }

void prepare_process() {
    // A caller that ignores SIGCHLD would have the workers of a batch reaped
    // before their status is read.
    signal(SIGCHLD, SIG_DFL);
}

bool is_terminal(int fd) { return isatty(fd) != 0; }

bool dumb_terminal() {
    const char* term = std::getenv("TERM");
    // An unset TERM counts as not dumb, and the null test has to come first because strcmp needs a
    // string.
    return term != nullptr && std::strcmp(term, "dumb") == 0;
}

bool takes_escapes(int fd) { return is_terminal(fd) && !dumb_terminal(); }

size_t terminal_columns(int fd) {
    winsize ws{};
    // A terminal that does not know its size reports 0 columns, which is the same answer as
    // "unknown".
    if (isatty(fd) && ioctl(fd, TIOCGWINSZ, &ws) == 0) return ws.ws_col;
    return 0;
}

bool expand_pattern(const std::string& name, std::vector<std::string>& files) {
    files.push_back(name);
    return true;
}

std::string stop_cause(int signal) {
    // SIGTERM is the fallback, so a signal added to those that stop a batch needs a branch here or
    // it is reported as SIGTERM.
    return signal == SIGINT    ? "an interrupt"
           : signal == SIGHUP  ? "SIGHUP"
           : signal == SIGQUIT ? "SIGQUIT"
           : signal == SIGPIPE ? "SIGPIPE"
                               : "SIGTERM";
}

bool make_private_dir(std::string& dir, std::string& error) {
    const char* tmp = std::getenv("TMPDIR");
    // An empty TMPDIR counts as unset. mkdtemp overwrites the six X in place, so the template must
    // be a writable string, and afterwards it holds the folder's real name.
    std::string pattern = std::string(tmp != nullptr && *tmp != '\0' ? tmp : "/tmp") + "/dbprint-XXXXXX";
    if (mkdtemp(pattern.data()) == nullptr) {
        error = std::strerror(errno);
        return false;
    }
    dir = pattern;
    return true;
}

// The 1 makes setenv replace a value that is already there.
bool set_environment(const char* name, const std::string& value) { return setenv(name, value.c_str(), 1) == 0; }

void write_error(const std::string& text) { std::fputs(text.c_str(), stderr); }

}  // namespace cli
