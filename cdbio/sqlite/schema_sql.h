// The parser of the schema's statements: CREATE TABLE, INDEX, VIEW and
// TRIGGER, as the own SQLite file reader meets them in sqlite_schema. It is
// strict: a statement outside the subset it knows is declined, for SQLite
// refuses a file whose schema holds one statement that it cannot parse.
#pragma once

#include <string>
#include <vector>

#include "cdbio/sqlite/sqlite_reader.h"

namespace cdbio::sqlite_reader {

// One statement of the schema, as the parser understood it.
struct Statement {
    enum Kind { Table, Index, View, Trigger } kind = Table;
    std::string name;
    std::string table;                 // the table of an index or trigger
    std::vector<std::string> columns;  // an index's columns
    TableLayout layout;                // a table's columns
};

// Parses one statement of the schema. Returns false with a reason when the
// statement is not one that this parser understands.
bool parse_statement(const std::string& sql, Statement& out, std::string& reason);

// ASCII case-insensitive comparison, as SQLite compares names.
bool equal_nocase(const std::string& a, const char* b);
bool equal_nocase(const std::string& a, const std::string& b);

// The name in upper case (ASCII letters only), as a key of names.
std::string upper(std::string s);

}  // namespace cdbio::sqlite_reader
