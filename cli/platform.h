// What the tool needs of the system it runs on, apart from files
// (cli/output_file.h): its arguments, the terminal, the way a batch stops.
// cli/platform_posix.cpp and cli/platform_win32.cpp implement it.
#pragma once

#include <cstddef>
#include <filesystem>
#include <string>
#include <vector>

namespace cli {

// The command-line arguments as UTF-8 (on Windows taken from the wide
// command line, so that a name of any characters reaches the tool).
std::vector<std::string> utf8_arguments(int argc, char** argv);

// Sets the process up before a command runs: the standard streams carry
// bytes as they are, workers of a batch can be waited for.
void prepare_process();

// True when descriptor fd (1 or 2) is an interactive terminal.
bool is_terminal(int fd);
// True when fd is a terminal that acts on escape sequences (colour, the
// progress bar's line clearing): not one that TERM calls "dumb".
bool takes_escapes(int fd);
// The columns of the terminal on descriptor fd (1 or 2); 0 when unknown.
size_t terminal_columns(int fd = 1);
// True when TERM is "dumb".
bool dumb_terminal();

// The files that name stands for: on Windows, whose shells leave * and ?
// to the program, those that a pattern in its last component matches,
// sorted by name (false when none does); elsewhere, where the shell has
// expanded them, the name itself.
bool expand_pattern(const std::string& name, std::vector<std::string>& files);

// How the message after a batch names the signal that stopped it.
std::string stop_cause(int signal);

// Creates a new folder that only this user may enter, in the system's place
// for temporary files; its name into dir. False with the reason in error.
bool make_private_dir(std::string& dir, std::string& error);
// Sets an environment variable that processes started later inherit.
bool set_environment(const char* name, const std::string& value);

// Writes a message line to standard error; a terminal shows it as UTF-8.
void write_error(const std::string& text);

// Paths from and to the tool's UTF-8 names (on Windows the path is wide).
inline std::filesystem::path path_of(const std::string& utf8) {
    return std::filesystem::path(std::u8string(utf8.begin(), utf8.end()));
}
inline std::string utf8_of(const std::filesystem::path& path) {
    const std::u8string s = path.u8string();
    return std::string(s.begin(), s.end());
}

}  // namespace cli
