// dbprint import: a database built from its JSON form.
#include <memory>
#include <string>

#include "cli/commands.h"
#include "cli/options.h"

namespace cli {

namespace {

// Adds a subcommand to the parser and returns it with the callable that runs it after a successful
// parse. The parser fills one shared ImportArgs; the callable first rejects empty names, then
// hands the two paths to run_import and turns its status and message into the exit status through
// finish.
constexpr const char* kImportExamples = R"(
Examples:
  dbprint import customer.json -o customer.db
  dbprint import customer.json >customer.db
  dbprint export a.db | sed 's/"Reception"/"Front desk"/' |
    dbprint import - -o b.db

Exit status: 0 written, 1 the database could not be written, 2 the JSON is
malformed or holds a value out of range (the message names line and field).)";

struct ImportArgs {
    std::string in, out;
};

}  // namespace

Command add_import_command(CLI::App& app) {
    // Shared, because the parser writes through references to these strings after this function
    // has returned; the copy in the lambda keeps them alive.
    auto a = std::make_shared<ImportArgs>();
    CLI::App* imp = app.add_subcommand("import", "Build a database from its JSON form");
    imp->footer(kImportExamples);
    imp->add_option("FILE", a->in, "The JSON file ('-': standard input)")->required();
    imp->add_option("-o,--output", a->out, "The database file to write (default, or -: standard output)")
        ->option_text("DB");
    return {imp, [imp, a] {
                const std::string empty = empty_name(*imp);
                if (!empty.empty()) return fail(empty);
                std::string message;
                const int status = run_import(a->in, a->out.empty() ? "-" : a->out, message);
                return finish(status, message);
            }};
}

}  // namespace cli
