// The options that several commands share, and the help's layout.
#include "cli/options.h"

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <sstream>

#include "cli/platform.h"
#include "cli/shown.h"

namespace cli {

int fail(const std::string& message, int status) {
    say(message);
    return status;
}

// An empty message prints nothing whatever the status: a delta that found differences returns
// kDiffer without one.
int finish(int status, const std::string& message) {
    if (!message.empty()) say(message);
    return status;
}

Encoding encoding_for(const std::string& option, bool to_stdout) {
    if (option == "utf-8") return Encoding::utf8;
    // latin1: the earlier name of the report's own bytes.
    if (option == "native" || option == "latin1") return Encoding::native;
    // Unset: a terminal shows UTF-8; files and pipes get the report's own bytes.
    return to_stdout && is_terminal(1) ? Encoding::utf8 : Encoding::native;
}

CLI::Option* add_report_output(CLI::App* command, std::string& out) {
    return command->add_option("-o,--output", out, "Write the report to FILE (default, or -: standard output)")
        ->option_text("FILE");
}

// The returned option is what add_list and add_jobs_and_encoding take as out_dir, so this has to
// be called before them. The parser refuses it together with out.
CLI::Option* add_out_dir(CLI::App* command, CLI::Option* out, std::string& out_dir, const std::string& help) {
    return command->add_option("--out-dir", out_dir, help)->option_text("DIR")->excludes(out);
}

void add_list(CLI::App* command, CLI::Option* out_dir, std::string& list, const std::string& help) {
    command->add_option("--list", list, help)->option_text("FILE")->needs(out_dir);
}

// --jobs is refused without --out-dir and outside 1 to 1024, while --encoding also serves a single
// report. Variables of options not given keep the caller's values.
void add_jobs_and_encoding(CLI::App* command, CLI::Option* out_dir, int& jobs, std::string& encoding) {
    command->add_option("-j,--jobs", jobs, "Worker processes for --out-dir (default: the number of cores)")
        ->check(CLI::Range(1, 1024))
        ->needs(out_dir)
        ->option_text("N");
    command
        ->add_option("--encoding", encoding,
                     "native: the report's own bytes, in the character set of the database's language "
                     "(ISO-8859-1 and others, GBK for Chinese; latin1 is the same); utf-8: decoded for a UTF-8 "
                     "terminal or editor (default: utf-8 when standard output is a terminal, else native)")
        ->check(CLI::IsMember({"native", "latin1", "utf-8"}));
}

// Catches names such as --out-dir "", which a script passes when its variable is unset. Returns
// the message for the first one found, or an empty string.
std::string empty_name(const CLI::App& command) {
    for (const char* name : {"--output", "--out-dir", "--list"}) {
        // Gives null for an option the command does not have, so one list serves different
        // commands. count tells an empty name from an option not given.
        const CLI::Option* o = command.get_option_no_throw(name);
        if (o && o->count() && o->as<std::string>().empty()) {
            return std::string(name) + " needs a name (an empty one was given)";
        }
    }
    return {};
}

namespace {

// The columns of the terminal on standard output; 80 elsewhere (or
// $COLUMNS), at most 80 so that lines stay readable.
size_t help_width() {
    size_t columns = terminal_columns();
    if (columns == 0) {
        columns = 80;
        if (const char* env = std::getenv("COLUMNS")) {
            const long n = std::strtol(env, nullptr, 10);
            if (n > 0) columns = static_cast<size_t>(n);
        }
    }
    return std::min<size_t>(columns, 80);
}

// Text broken into lines of at most width characters at blanks (a longer
// word stands alone); the line breaks it has are kept.
std::string wrap(const std::string& text, size_t width) {
    std::string out, line, word;
    std::istringstream paragraphs(text);
    std::string paragraph;
    bool first_paragraph = true;
    while (std::getline(paragraphs, paragraph)) {
        // The break goes before each paragraph but the first, so blank lines inside the text
        // survive and none is added at the end.
        if (!first_paragraph) out += '\n';
        first_paragraph = false;
        line.clear();
        std::istringstream words(paragraph);
        // Reading by words folds runs of blanks into one and drops indentation.
        while (words >> word) {
            // The 1 is the joining blank. At width 10 a line of 8 characters takes a word of 1 (8
            // + 1 + 1 = 10), but a word of 2 starts a new line.
            if (!line.empty() && line.size() + 1 + word.size() > width) {
                out += line + '\n';
                line.clear();
            }
            line += (line.empty() ? "" : " ") + word;
        }
        out += line;
    }
    return out;
}

// CLI11's layout with the right column wrapped.
class WrappingFormatter final : public CLI::Formatter {
public:
    explicit WrappingFormatter(size_t width) : width_(width) {}
    std::string make_option_desc(const CLI::Option* opt) const override {
        return wrap(opt->get_description(), description_width());
    }
    // A flag's name without the value that it stands for ("--color", not
    // "--color{always}"): its help text says it.
    std::string make_option_name(const CLI::Option* opt, bool positional) const override {
        std::string name = CLI::Formatter::make_option_name(opt, positional);
        for (size_t open = name.find('{'); open != std::string::npos; open = name.find('{', open)) {
            const size_t close = name.find('}', open);
            if (close == std::string::npos) break;
            name.erase(open, close - open + 1);
        }
        return name;
    }
    std::string make_subcommand(const CLI::App* sub) const override {
        std::stringstream out;
        CLI::detail::format_help(out, sub->get_display_name(true), wrap(sub->get_description(), description_width()),
                                 column_width_);
        return out.str();
    }

private:
    // The last column stays free: a terminal that wraps there would start
    // a new line.
    size_t description_width() const { return width_ > column_width_ + 21 ? width_ - column_width_ - 1 : 20; }
    size_t width_;
};

}  // namespace

// The width is measured once, at this call; help printed later does not follow a resized terminal.
void wrap_help(CLI::App& app) { app.formatter(std::make_shared<WrappingFormatter>(help_width())); }

}  // namespace cli
