// The parser of the schema's statements: CREATE TABLE, INDEX, VIEW and
// TRIGGER, as the own SQLite file reader meets them in sqlite_schema. It is
// strict: a statement outside the subset it knows is declined, for SQLite
// refuses a file whose schema holds one statement that it cannot parse.
#pragma once

#include <string>
#include <vector>

namespace cdbio::sqlite_reader {

// The columns of a table as its CREATE TABLE statement declares them.
struct TableLayout {
    struct Column {
        std::string name;
        std::string type;      // declared type, upper case, words joined by one blank
        bool primary = false;  // part of the primary key
        bool generated = false;
        bool stored = true;  // false for VIRTUAL generated columns
        bool real = false;   // REAL affinity: integers read as reals
        bool has_default = false;
    };
    std::vector<Column> columns;  // declaration order
    bool without_rowid = false;
    int rowid_alias = -1;  // the INTEGER PRIMARY KEY column, or -1
    // For each column, its field in a stored record, or -1 when not stored.
    std::vector<int> field_of;
    bool key_index = false;  // the primary key has an index of its own
};

// Parses the column list of a CREATE TABLE statement. Returns false with a
// reason when the statement is not one that this reader understands.
bool parse_create_table(const std::string& sql, TableLayout& layout, std::string& reason);

// One statement of the schema, as the parser understood it.
struct Statement {
    enum class Kind { table, index, view, trigger } kind = Kind::table;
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
