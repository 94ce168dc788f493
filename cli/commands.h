// The commands of the tool, one file each (cli/cmd_*.cpp): each adds its
// subcommand with its options to the tool's parser and gives the run that
// follows a successful parse.
#pragma once

#include <CLI/CLI.hpp>
#include <functional>

namespace cli {

struct Command {
    CLI::App* app = nullptr;   // the subcommand; *app is true when it was chosen
    std::function<int()> run;  // its exit status
};

Command add_print_command(CLI::App& app);
Command add_delta_command(CLI::App& app);
Command add_export_command(CLI::App& app);
Command add_import_command(CLI::App& app);
Command add_find_command(CLI::App& app);
// Hidden: the shell completion script (bash, zsh, fish) from the table above.
Command add_completion_command(CLI::App& app);

}  // namespace cli
