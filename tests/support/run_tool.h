// Running the built dbprint tool (and other programs) through the shell.
#pragma once

#include <string>

namespace testsupport {

struct ShellResult {
    int status = -1;  // exit status, -1 when killed
    std::string out, err;
};

// Runs command with /bin/sh in directory dir (when given), standard input
// from /dev/null; collects both outputs.
ShellResult shell(const std::string& command, const std::string& dir = "");

// The built tool, for shell commands: its absolute path, quoted.
std::string dbprint_exe();

// Headless Chromium for a shell command, with profile as its user data
// folder: it reaches nothing outside and keeps nothing.
std::string chromium(const std::string& profile);

// s in single quotes for the shell.
std::string quoted(const std::string& s);

}  // namespace testsupport
