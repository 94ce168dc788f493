// dbprint: print, compare, export and import customer databases. The
// commands live in cli/cmd_*.cpp; this file sets up the parser, reads the
// arguments and runs the chosen command.
#include <CLI/CLI.hpp>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <exception>
#include <iostream>
#include <new>
#include <set>
#include <string>
#include <vector>

#include "cli/commands.h"
#include "cli/memory_reserve.h"
#include "cli/options.h"
#include "cli/output_file.h"
#include "cli/platform.h"
#include "cli/shown.h"
#include "cli/version.h"

using namespace cli;

namespace {

constexpr const char* kMainFooter = R"(
Run 'dbprint COMMAND --help' for the options and examples of a command.
Exit status: 0 success, 1 a report could not be written (delta: the databases
differ), 2 bad input, 128+n a batch stopped by signal n (130 SIGINT, 143
SIGTERM, 129 SIGHUP, 141 SIGPIPE).
Environment: NO_COLOR set, or TERM=dumb: no colour on a terminal; TERM=dumb:
the progress bar without escape sequences; TZ: the time zone of delta titles.)";

// The first argument before "--" that begins with '-' and names an existing
// file: a database taken for an option.
const char* dash_file(int argc, char** argv) {
    for (int i = 2; i < argc; ++i) {
        if (std::strcmp(argv[i], "--") == 0) break;
        std::error_code ec;
        if (argv[i][0] == '-' && argv[i][1] != '\0' && std::filesystem::is_regular_file(path_of(argv[i]), ec))
            return argv[i];
    }
    return nullptr;
}

// The status of --help or --version once their text has reached standard
// output: a full disk or a closed descriptor is a failed write (1), as
// for any other output.
template <class Print>
int delivered(Print print) {
    errno = 0;
    const int status = print();
    std::cout.flush();
    const bool failed = std::fflush(stdout) != 0 || std::ferror(stdout) || std::cout.fail();
    if (!failed) return status;
    const int error = errno;
    return fail(
        std::string("cannot write to standard output (") + (error != 0 ? std::strerror(error) : "write error") + ")",
        kNotWritten);
}

// The file arguments of the command with their patterns expanded
// (expand_pattern): the positional arguments, not values of options, and
// not pairs OLD=NEW. False, with the pattern in error, when one matches
// nothing.
bool expand_file_arguments(const CLI::App& app, std::vector<std::string>& args, std::string& error) {
    if (args.size() < 2) return true;
    const std::vector<const CLI::App*> found =
        app.get_subcommands([&](const CLI::App* c) { return c->get_name() == args[1]; });
    if (found.empty()) return true;
    const CLI::App* command = found.front();
    std::vector<std::string> out(args.begin(), args.begin() + 2);
    bool value_next = false, positional = false;
    // find takes its pattern first, unless -e gives it.
    bool pattern_first = command->get_name() == "find";
    for (size_t i = 2; i < args.size() && args[i] != "--" && pattern_first; ++i) {
        pattern_first = !(args[i] == "-e" || args[i].rfind("--regexp", 0) == 0 ||
                          (args[i].size() > 2 && args[i][0] == '-' && args[i][1] == 'e'));
    }
    for (size_t i = 2; i < args.size(); ++i) {
        const std::string& a = args[i];
        if (value_next || (!positional && a.size() > 1 && a[0] == '-')) {
            if (!value_next && a == "--") positional = true;
            if (!value_next && a != "--" && a.find('=') == std::string::npos) {
                const CLI::Option* opt = command->get_option_no_throw(a);
                value_next = opt != nullptr && opt->get_items_expected_max() > 0;
            } else {
                value_next = false;
            }
            out.push_back(a);
            continue;
        }
        if (a.find('=') != std::string::npos || pattern_first) {
            pattern_first = false;
            out.push_back(a);
            continue;
        }
        if (!expand_pattern(a, out)) {
            error = a + ": no file matches";
            return false;
        }
    }
    args = std::move(out);
    return true;
}

}  // namespace

namespace {

int run(int argc, char** argv) {
    keep_memory_reserve();
    prepare_process();
    install_cleanup_handlers();
    static const std::set<std::string> kCommands = {"print", "delta", "export", "import", "find", "completion"};
    if (argc > 1 && argv[1][0] != '-' && !kCommands.count(argv[1])) {
        return fail(std::string("unknown command '") + argv[1] + "' (commands: print, delta, export, import, find)");
    }
    CLI::App app{
        "dbprint: prints customer databases as plain-text reports, compares them,\n"
        "and converts them to and from a readable JSON form.",
        "dbprint"};
    wrap_help(app);  // before the commands, which take the layout over
    app.footer(kMainFooter);
    app.require_subcommand(1);
    app.set_version_flag("--version", version_text(), "Print the version of the tool and of SQLite, and exit");
    const Command commands[] = {add_print_command(app),  add_delta_command(app), add_export_command(app),
                                add_import_command(app), add_find_command(app),  add_completion_command(app)};

    std::vector<std::string> args(argv, argv + argc);
    std::string error;
    if (!expand_file_arguments(app, args, error)) return fail(error);
    std::vector<char*> pointers;
    for (std::string& a : args) pointers.push_back(a.data());
    pointers.push_back(nullptr);
    argc = static_cast<int>(args.size());
    argv = pointers.data();

    try {
        app.parse(argc, argv);
    } catch (const CLI::CallForHelp& e) {
        return delivered([&] { return app.exit(e); });
    } catch (const CLI::CallForAllHelp& e) {
        return delivered([&] { return app.exit(e); });
    } catch (const CLI::CallForVersion& e) {
        return delivered([&] { return app.exit(e); });
    } catch (const CLI::ParseError& e) {
        say(e.what());
        if (const char* name = dash_file(argc, argv)) {
            const std::string n = name;
            say(n + " is taken for an option; put -- before file names that begin with '-' (dbprint " + argv[1] +
                " -- " + n + "), or write ./" + n);
        }
        // The help of the command that was given, else the tool's.
        const bool command = argc > 1 && kCommands.count(argv[1]) != 0;
        const std::string hint =
            std::string("Run 'dbprint ") + (command ? argv[1] + std::string(" ") : "") + "--help' for usage.\n";
        std::fputs(hint.c_str(), stderr);
        return kBadInput;
    }

    try {
        for (const Command& c : commands) {
            if (*c.app) return c.run();
        }
        return kBadInput;  // require_subcommand(1) leaves no other case
    } catch (const std::exception& e) {
        return fail(e.what());
    }
}

}  // namespace

int main(int argc, char** argv) {
    try {
        // The arguments as UTF-8, kept for the whole run.
        std::vector<std::string> args = utf8_arguments(argc, argv);
#ifdef _WIN32
        // "/?" asks for the help, as of any Windows program (dbprint /?,
        // dbprint print /?).
        for (size_t i = 1; i < args.size() && i <= 2 && args[i] != "--"; ++i) {
            if (args[i] == "/?") args[i] = "--help";
        }
#endif
        std::vector<char*> pointers;
        for (std::string& a : args) pointers.push_back(a.data());
        pointers.push_back(nullptr);
        return run(static_cast<int>(args.size()), pointers.data());
    } catch (const std::bad_alloc&) {
        // Nothing that allocates: the reserve may be gone.
        std::fputs("dbprint: out of memory\n", stderr);
        return kBadInput;
    }
}
