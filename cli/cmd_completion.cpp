// dbprint completion bash|zsh|fish: the shell completion script, written
// from the tool's own table of commands and options, so that it never
// disagrees with the parser. A hidden command: the build writes the three
// scripts and the packages install them where each shell looks.
#include <CLI/CLI.hpp>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "cli/commands.h"
#include "cli/options.h"

namespace cli {

namespace {

// One option in the form the three script writers share. table fills it from CLI11's own option
// objects, and bash_script, zsh_script and fish_script read nothing else about an option. names
// holds at least one entry, the long spellings before the short ones, so names.front() is the long
// name wherever there is one. takes_value and flag_value are never both true.
struct OptionInfo {
    std::vector<std::string> names;   // "--output", "-o"
    std::string description;          // its first sentence
    // Empty when the option has no fixed set; table takes that emptiness as the sign to look at
    // the kind of value instead.
    std::vector<std::string> values;  // the values it takes from a fixed set
    bool takes_value = false;
    // It has a meaning only together with takes_value or flag_value: a plain flag ends up as
    // "file" here, and the writers do not use it.
    std::string kind;         // of the value: "file", "dir", "number", or the set's
    bool flag_value = false;  // a flag with a value after "=" (--color[=WHEN])
};

// One visible subcommand with its named options. Positional arguments are left out, since the
// scripts complete those as file names.
struct CommandInfo {
    std::string name, description;
    std::vector<OptionInfo> options;
};

// The first sentence, without what a shell would read as its own syntax.
std::string short_description(const std::string& text) {
    // The text ends up inside single quotes in the zsh and fish scripts, and inside [...] in zsh's
    // option specs, which is why quotes and brackets are dropped rather than escaped.
    std::string out;
    for (char c : text) {
        if (c == '\n') c = ' ';
        // The minimum of 15 keeps an early parenthesis from leaving a stub. "text: the report;
        // html: ..." has 16 characters before the semicolon, so it becomes "text: the report".
        if ((c == '(' || c == ';') && out.size() > 15) break;
        // A long text ends at the first space past 60 characters, so no word is cut: "Colour the
        // text report: removed red, added green, changed fields highlighted" stops after "fields",
        // at 64, because only 57 had been collected at the space before it.
        if (c == ' ' && out.size() > 60) break;
        if (c == '\'' || c == '"' || c == '\\' || c == '$' || c == '`' || c == '[' || c == ']') continue;
        out += c;
    }
    while (!out.empty() && (out.back() == ' ' || out.back() == ';' || out.back() == ',')) out.pop_back();
    return out;
}

// The values of a fixed set, from the type CLI11 shows ("TEXT:{a,b,c}").
std::vector<std::string> set_values(const std::string& type) {
    std::vector<std::string> values;
    // An option whose type shows no braces gives an empty list, which is an ordinary result and
    // not an error.
    const size_t open = type.find('{'), close = type.find('}');
    if (open == std::string::npos || close == std::string::npos || close < open) return values;
    std::string value;
    // The loop runs up to and including the closing brace, because that brace is what stores the
    // last value. In "TEXT:{a,b,c}" the braces are at 5 and 11: the commas store a and b, and
    // position 11 stores c.
    for (size_t i = open + 1; i <= close; ++i) {
        if (type[i] == ',' || i == close) {
            if (!value.empty()) values.push_back(value);
            value.clear();
        } else {
            value += type[i];
        }
    }
    return values;
}

// Reads the commands from the parser at the time of the call, so whatever has been declared on app
// by then is in the result.
std::vector<CommandInfo> table(const CLI::App& app) {
    std::vector<CommandInfo> commands;
    // The overload with a filter goes through the declared subcommands; the one without would give
    // just those parsed from the command line. An empty group marks a hidden command, which keeps
    // completion itself out of the scripts.
    for (const CLI::App* sub : app.get_subcommands([](const CLI::App* s) { return !s->get_group().empty(); })) {
        CommandInfo c{sub->get_name(), short_description(sub->get_description()), {}};
        for (const CLI::Option* opt : sub->get_options()) {
            if (!opt->nonpositional()) continue;
            OptionInfo o;
            // Long names go in first, as the writers use names.front() as the main spelling.
            for (const std::string& l : opt->get_lnames()) o.names.push_back("--" + l);
            for (const std::string& s : opt->get_snames()) o.names.push_back("-" + s);
            o.description = short_description(opt->get_description());
            // A flag expects no items, so its maximum is 0 and the word after it is not its value.
            o.takes_value = opt->get_items_expected_max() > 0;
            // The set is read from the type name and not from the option text, since the text may
            // hide it: --color shows [=WHEN] but its type still lists auto, always and never.
            o.values = set_values(opt->get_type_name());
            // No items expected and yet a set of values means that the value can only follow "=".
            // --color is such a flag; --format has a set too, but takes its value as a word and so
            // stays out.
            o.flag_value = !o.takes_value && !o.values.empty();
            const std::string type = opt->get_option_text().empty() ? opt->get_type_name() : opt->get_option_text();
            // The kind hangs on the exact texts DIR and N. A new option for a number needs
            // option_text("N"), or its completion offers files.
            o.kind = !o.values.empty() ? "set" : type == "DIR" ? "dir" : type == "N" ? "number" : "file";
            c.options.push_back(o);
        }
        commands.push_back(c);
    }
    return commands;
}

// The separator goes in once out has some text, so an empty list gives an empty string. With "|"
// the names --jobs and -j become --jobs|-j, a pattern for a shell's case.
std::string join(const std::vector<std::string>& words, const char* between = " ") {
    std::string out;
    for (const std::string& w : words) out += (out.empty() ? "" : between) + w;
    return out;
}

std::vector<std::string> command_names(const std::vector<CommandInfo>& commands) {
    std::vector<std::string> names;
    for (const CommandInfo& c : commands) names.push_back(c.name);
    return names;
}

// The script works in two stages: the branch of the command sets options and returns early if a
// value is being completed, and the common end offers options for a word beginning with "-" and
// files otherwise. For --color=al bash passes the words --color, = and al, so equals is taken from
// two words back and cur is al; right after the "=" it is prev that names the flag.
std::string bash_script(const std::vector<CommandInfo>& commands) {
    const std::vector<std::string> names = command_names(commands);
    std::string s =
        "# bash completion for dbprint (written by dbprint completion bash)\n"
        "_dbprint() {\n"
        "    local cur=${COMP_WORDS[COMP_CWORD]} prev=${COMP_WORDS[COMP_CWORD-1]}\n"
        "    if [ \"$COMP_CWORD\" -eq 1 ]; then\n"
        "        COMPREPLY=($(compgen -W \"" +
        join(names) +
        " --help --version\" -- \"$cur\"))\n"
        "        return\n"
        "    fi\n"
        "    # --color=WHEN: bash splits the word at \"=\".\n"
        "    local options equals=\n"
        "    if [ \"$cur\" = \"=\" ]; then equals=$prev cur=\n"
        "    elif [ \"$prev\" = \"=\" ]; then equals=${COMP_WORDS[COMP_CWORD-2]}\n"
        "    fi\n"
        "    case ${COMP_WORDS[1]} in\n";
    for (const CommandInfo& c : commands) {
        std::vector<std::string> all;
        for (const OptionInfo& o : c.options) {
            // A flag with a value is offered both as --color= and, below, as a bare --color, since
            // both are accepted. The common end of the script adds no space after a completion
            // ending in "=", so that the value can follow at once.
            for (const std::string& n : o.names) all.push_back(o.flag_value ? n + "=" : n);
            if (o.flag_value) all.push_back(o.names.front());
        }
        s += "        " + c.name + ")\n            options=\"" + join(all) + "\"\n";
        // These tests come before the case on prev, because after "=" the previous word is the "="
        // itself or the flag, and no pattern of that case would stand for it.
        for (const OptionInfo& o : c.options) {
            if (!o.flag_value) continue;
            s += "            if [ \"$equals\" = " + o.names.front() + " ]; then\n" +
                 "                COMPREPLY=($(compgen -W \"" + join(o.values) + "\" -- \"$cur\")); return\n" +
                 "            fi\n";
        }
        s += "            case $prev in\n";
        for (const OptionInfo& o : c.options) {
            // Plain flags get no pattern: the word after them is completed like any other
            // argument.
            if (!o.takes_value) continue;
            s += "                " + join(o.names, "|") + ") ";
            // A number gets an empty reply, so that no file names are offered for it. The return
            // written after each reply is needed, as the common end of the script would otherwise
            // replace it.
            s += o.kind == "set"      ? "COMPREPLY=($(compgen -W \"" + join(o.values) + "\" -- \"$cur\"))"
                 : o.kind == "dir"    ? std::string("COMPREPLY=($(compgen -d -- \"$cur\"))")
                 : o.kind == "number" ? std::string("COMPREPLY=()")
                                      : std::string("COMPREPLY=($(compgen -f -- \"$cur\"))");
            s += "; return ;;\n";
        }
        s += "            esac\n            ;;\n";
    }
    // An unknown command gets no completions at all. A known one arrives here with options set and
    // no value pending.
    s += "        *) return ;;\n"
         "    esac\n"
         "    if [[ $cur == -* ]]; then\n"
         "        COMPREPLY=($(compgen -W \"$options\" -- \"$cur\"))\n"
         "        [[ ${COMPREPLY[0]} == *= ]] && compopt -o nospace 2>/dev/null\n"
         "    else\n"
         "        COMPREPLY=($(compgen -f -- \"$cur\"))\n"
         "    fi\n"
         "}\n"
         "complete -o filenames -F _dbprint dbprint\n";
    return s;
}

// The script lists the commands for the second word and hands the rest to _arguments, with one
// spec per option. zsh counts the command name as word 1, so the subcommand is words[2], where
// bash has COMP_WORDS[1].
std::string zsh_script(const std::vector<CommandInfo>& commands) {
    std::string s =
        "#compdef dbprint\n"
        "# zsh completion for dbprint (written by dbprint completion zsh)\n"
        "_dbprint() {\n"
        "  local -a commands\n"
        "  commands=(\n";
    for (const CommandInfo& c : commands) s += "    '" + c.name + ":" + c.description + "'\n";
    s += "  )\n"
         "  if (( CURRENT == 2 )); then\n"
         "    _describe -t commands 'dbprint command' commands\n"
         "    return\n"
         "  fi\n"
         "  case $words[2] in\n";
    for (const CommandInfo& c : commands) {
        // The _arguments call is one long line continued by backslashes, so every option line has
        // to end in one; the file spec that closes the list ends without.
        s += "    " + c.name + ")\n      _arguments -s \\\n";
        for (const OptionInfo& o : c.options) {
            const std::string action = o.kind == "set"      ? ":value:(" + join(o.values) + ")"
                                       : o.kind == "dir"    ? std::string(":folder:_files -/")
                                       : o.kind == "number" ? std::string(":number: ")
                                                            : std::string(":file:_files");
            std::string entry;
            if (o.names.size() > 1) {
                // The list in parentheses stops zsh from offering one spelling once the other is
                // given, and the braces expand to one spec per spelling. The quote opened at the
                // end is closed where the entry is added to the script: '(--jobs
                // -j)'{--jobs,-j}'[Worker processes]:number: '.
                entry = "'(" + join(o.names) + ")'{" + join(o.names, ",") + "}'";
            } else {
                // "=-" tells _arguments that the value must stand in the same word after "=", as
                // in '--color=-[Mark the matches]:value:(auto always never)'.
                entry = "'" + o.names.front() + (o.flag_value ? "=-" : "");
            }
            entry += "[" + o.description + "]";
            if (o.takes_value || o.flag_value) entry += action;
            s += "        " + entry + "' \\\n";
        }
        s += "        '*:database:_files'\n      ;;\n";
    }
    // zsh loads the file as the body of the function on first use, so the closing call is needed
    // for that first completion to give anything.
    s += "  esac\n"
         "}\n"
         "_dbprint \"$@\"\n";
    return s;
}

// fish takes a flat list of independent complete lines, so the command an option belongs to is
// repeated as a condition on each of its lines.
std::string fish_script(const std::vector<CommandInfo>& commands) {
    const std::vector<std::string> names = command_names(commands);
    std::string s =
        "# fish completion for dbprint (written by dbprint completion fish)\n"
        "complete -c dbprint -f -n '__fish_use_subcommand' -l help -d 'Print the help'\n"
        "complete -c dbprint -f -n '__fish_use_subcommand' -l version -d 'Print the version'\n";
    for (const CommandInfo& c : commands) {
        s += "complete -c dbprint -f -n '__fish_use_subcommand' -a " + c.name + " -d '" + c.description + "'\n";
    }
    for (const CommandInfo& c : commands) {
        const std::string when = "-n '__fish_seen_subcommand_from " + c.name + "'";
        for (const OptionInfo& o : c.options) {
            // No -f here, unlike the lines for the subcommands: file names must stay available for
            // the databases.
            s += "complete -c dbprint " + when;
            // A name of two characters is a short one: "-j" gives -s j, and "--jobs" gives -l
            // jobs.
            for (const std::string& n : o.names) s += n.size() == 2 ? " -s " + n.substr(1) : " -l " + n.substr(2);
            if (o.takes_value) {
                // -x asks for a value and shuts out file names, so for a number, without -a,
                // nothing is offered; -r -F asks for a value and offers files.
                s += o.kind == "set"      ? " -x -a '" + join(o.values) + "'"
                     : o.kind == "dir"    ? std::string(" -x -a '(__fish_complete_directories)'")
                     : o.kind == "number" ? std::string(" -x")
                                          : std::string(" -r -F");
            }
            // Without -r or -x, as the bare flag is valid too.
            if (o.flag_value) s += " -a '" + join(o.values) + "'";
            s += " -d '" + o.description + "'\n";
        }
    }
    return s;
}

}  // namespace

// shell is shared with the callback because CLI11 writes to it while parsing, after this function
// has returned. app is held by reference, so it must outlive the returned command; the table is
// built only when the command runs, which lets commands added later appear as well.
Command add_completion_command(CLI::App& app) {
    auto shell = std::make_shared<std::string>();
    CLI::App* completion = app.add_subcommand("completion", "Write the shell completion script");
    completion->group("");  // not in the help
    completion->add_option("SHELL", *shell, "bash, zsh or fish")
        ->required()
        ->check(CLI::IsMember({"bash", "zsh", "fish"}));
    return {completion, [&app, shell] {
                const std::vector<CommandInfo> commands = table(app);
                // The IsMember check has already refused other names, so the last branch can only
                // be fish.
                const std::string script = *shell == "bash"  ? bash_script(commands)
                                           : *shell == "zsh" ? zsh_script(commands)
                                                             : fish_script(commands);
                std::fputs(script.c_str(), stdout);
                // The flush brings out write errors still held back by the buffer, so a script cut
                // short by a full disk ends in status 1 and stops a build.
                return std::fflush(stdout) == 0 && !std::ferror(stdout) ? 0 : 1;
            }};
}

}  // namespace cli
