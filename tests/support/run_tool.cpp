/*
 * Builds shell commands and runs them, catching both outputs in fresh temporary files that are
 * read back as strings. The tool path, the browser profile and the output files all go through
 * quoted, so blanks in them do not split a word.
 */
#include "run_tool.h"

#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>

#include "testdb.h"

namespace testsupport {

std::string quoted(const std::string& s) {
    std::string q = "'";
    // A single quote cannot stand inside single quotes, so it closes the string, adds an escaped
    // quote and reopens: a'b becomes 'a'\''b'.
    for (char c : s) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return q + "'";
}

std::string dbprint_exe() {
    const char* d = std::getenv("DBPRINT_BINARY_DIR");
    const std::string dir = d != nullptr ? d : DBPRINT_TEST_BINARY_DIR;
    return quoted(std::filesystem::absolute(dir + "/dbprint").string());
}

std::string chromium(const std::string& profile) {
    std::string cmd =
        "timeout 120 chromium --headless --disable-gpu --disable-quic --no-first-run "
        "--disable-background-networking --disable-component-update --disable-sync --hide-scrollbars "
        "--user-data-dir=" +
        quoted(profile);
    if (geteuid() == 0) cmd += " --no-sandbox";  // Chromium refuses to run as root otherwise
    return cmd;
}

ShellResult shell(const std::string& command, const std::string& dir) {
    const std::string out = temp_path("shell.out"), err = temp_path("shell.err");
    // The parentheses make the redirections cover a whole list such as a; b, not just its last
    // command.
    std::string full = "(" + command + ") <" + "/dev/null >" + quoted(out) + " 2>" + quoted(err);
    if (!dir.empty()) full = "cd " + quoted(dir) + " && " + full;
    const int st = std::system(full.c_str());
    ShellResult r;
    r.status = st != -1 && WIFEXITED(st) ? WEXITSTATUS(st) : -1;
    r.out = read_file(out);
    r.err = read_file(err);
    return r;
}

}  // namespace testsupport
