// The schema's statements: a tokenizer as SQLite's and a strict parser of
// the subset of SQL that a schema of this system's files holds.
#include "cdbio/sqlite/schema_sql.h"

#include <cstdint>
#include <cstring>
#include <utility>

namespace cdbio::sqlite_reader {

// Folds only the ASCII letters a to z, so bytes of UTF-8 text must match exactly. The length is
// compared first, which keeps a[i] in range and stops "IN" from matching "INT". b must be a
// NUL-terminated string, not null.
bool equal_nocase(const std::string& a, const char* b) {
    size_t n = std::strlen(b);
    if (a.size() != n) return false;
    for (size_t i = 0; i < n; ++i) {
        char x = a[i], y = b[i];
        if (x >= 'a' && x <= 'z') x = static_cast<char>(x - 32);
        if (y >= 'a' && y <= 'z') y = static_cast<char>(y - 32);
        if (x != y) return false;
    }
    return true;
}

// The size comparison matters when b holds a NUL byte: c_str() ends there, so the first test sees
// a shortened b. With b as "ab", NUL, "c", the text "ab" passes the first test and is turned down
// by 2 != 4.
bool equal_nocase(const std::string& a, const std::string& b) {
    return equal_nocase(a, b.c_str()) && a.size() == b.size();
}

std::string upper(std::string s) {
    for (char& c : s) {
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
    }
    return s;
}

namespace {

// The schema's statements are read by a strict parser of a subset of the
// SQL that SQLite accepts: whatever it does not know for certain to be
// valid it declines, because SQLite refuses a file whose schema holds one
// statement that it cannot parse.

struct Token {
    // A keyword is lexed as word too; is_keyword tells it from a name later. A default-made token
    // is the end token, and the lexer relies on that when no text is left.
    enum class Kind { end, word, quoted, string, number, blob, punct } kind = Kind::end;
    std::string text;  // a word as written, a name or string dequoted, an operator
    // Offsets into the statement, end being one past the last byte. type_name needs them to look
    // at what lay between two tokens, as the token list no longer shows blanks or comments.
    size_t start = 0;  // the token's bytes in the statement
    size_t end = 0;
};

// SQLite's keywords. None of them is taken for a name when unquoted (SQLite
// takes some of them for names, and this parser declines those files).
constexpr const char* kKeywords[] = {
    "ABORT",
    "ACTION",
    "ADD",
    "AFTER",
    "ALL",
    "ALTER",
    "ALWAYS",
    "ANALYZE",
    "AND",
    "AS",
    "ASC",
    "ATTACH",
    "AUTOINCREMENT",
    "BEFORE",
    "BEGIN",
    "BETWEEN",
    "BY",
    "CASCADE",
    "CASE",
    "CAST",
    "CHECK",
    "COLLATE",
    "COLUMN",
    "COMMIT",
    "CONFLICT",
    "CONSTRAINT",
    "CREATE",
    "CROSS",
    "CURRENT",
    "CURRENT_DATE",
    "CURRENT_TIME",
    "CURRENT_TIMESTAMP",
    "DATABASE",
    "DEFAULT",
    "DEFERRABLE",
    "DEFERRED",
    "DELETE",
    "DESC",
    "DETACH",
    "DISTINCT",
    "DO",
    "DROP",
    "EACH",
    "ELSE",
    "END",
    "ESCAPE",
    "EXCEPT",
    "EXCLUDE",
    "EXCLUSIVE",
    "EXISTS",
    "EXPLAIN",
    "FAIL",
    "FILTER",
    "FIRST",
    "FOLLOWING",
    "FOR",
    "FOREIGN",
    "FROM",
    "FULL",
    "GENERATED",
    "GLOB",
    "GROUP",
    "GROUPS",
    "HAVING",
    "IF",
    "IGNORE",
    "IMMEDIATE",
    "IN",
    "INDEX",
    "INDEXED",
    "INITIALLY",
    "INNER",
    "INSERT",
    "INSTEAD",
    "INTERSECT",
    "INTO",
    "IS",
    "ISNULL",
    "JOIN",
    "KEY",
    "LAST",
    "LEFT",
    "LIKE",
    "LIMIT",
    "MATCH",
    "MATERIALIZED",
    "NATURAL",
    "NO",
    "NOT",
    "NOTHING",
    "NOTNULL",
    "NULL",
    "NULLS",
    "OF",
    "OFFSET",
    "ON",
    "OR",
    "ORDER",
    "OTHERS",
    "OUTER",
    "OVER",
    "PARTITION",
    "PLAN",
    "PRAGMA",
    "PRECEDING",
    "PRIMARY",
    "QUERY",
    "RAISE",
    "RANGE",
    "RECURSIVE",
    "REFERENCES",
    "REGEXP",
    "REINDEX",
    "RELEASE",
    "RENAME",
    "REPLACE",
    "RESTRICT",
    "RETURNING",
    "RIGHT",
    "ROLLBACK",
    "ROW",
    "ROWS",
    "SAVEPOINT",
    "SELECT",
    "SET",
    "TABLE",
    "TEMP",
    "TEMPORARY",
    "THEN",
    "TIES",
    "TO",
    "TRANSACTION",
    "TRIGGER",
    "UNBOUNDED",
    "UNION",
    "UNIQUE",
    "UPDATE",
    "USING",
    "VACUUM",
    "VALUES",
    "VIEW",
    "VIRTUAL",
    "WHEN",
    "WHERE",
    "WINDOW",
    "WITH",
    "WITHOUT",
};

// Matches the whole word in either case. STRICT, STORED and ROWID are not in the list, so they can
// still be names; the parser compares their text where they have a special meaning. Adding a word
// here makes statements that use it as an unquoted name fail.
bool is_keyword(const std::string& word) {
    for (const char* k : kKeywords) {
        if (equal_nocase(word, k)) return true;
    }
    return false;
}

// The collations that every SQLite has.
bool builtin_collation(const std::string& name) {
    // An application can register further collations in SQLite, and their ordering cannot be known
    // from the schema, so column and key definitions accept just these three.
    return equal_nocase(name, "BINARY") || equal_nocase(name, "NOCASE") || equal_nocase(name, "RTRIM");
}

// Splits SQL text into tokens as SQLite's tokenizer does; comments and
// blanks are dropped. Anything SQLite would call an illegal token, and
// parameters (which a schema cannot hold), fail.
class Lexer {
public:
    // Keeps a reference, not a copy: the string must outlive the lexer.
    explicit Lexer(const std::string& s) : s_(s) {}

    // At the end of the text this returns true with a token of Kind::end; false is kept for text
    // that cannot be tokenized, with reason set. The start is noted after skip_space and the end
    // after scan, so the range covers the token without the blanks around it.
    bool next(Token& t, std::string& reason) {
        skip_space();
        // The caller passes the same token again and again, and scan appends to text for words and
        // quoted names. Without the reset, one token's text would run into the next, and the end
        // token would keep the previous kind.
        t = Token{};
        t.start = i_;
        bool ok = scan(t, reason);
        t.end = i_;
        return ok;
    }

private:
    // Bytes from 0x80 up count as letters, so a UTF-8 name stays one word without being decoded. A
    // '$' may stand inside a word, but scan does not let it start one.
    static bool id_char(unsigned char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '$' ||
               c >= 0x80;
    }
    static bool digit(unsigned char c) { return c >= '0' && c <= '9'; }
    static bool hex(unsigned char c) { return digit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }
    // Reading past the end gives 0, which is no digit, hex digit or word byte. This lets scan look
    // ahead and run its loops without length checks. The cast to unsigned keeps bytes from 0x80 up
    // positive for the comparisons in id_char.
    unsigned char at(size_t i) const { return i < s_.size() ? static_cast<unsigned char>(s_[i]) : 0; }

    bool scan(Token& t, std::string& reason) {
        // The token was just reset, so its kind is already end.
        if (i_ >= s_.size()) return true;
        unsigned char c = at(i_);
        if (c == '"' || c == '\'' || c == '`' || c == '[') {
            char close = c == '[' ? ']' : static_cast<char>(c);
            ++i_;
            // Single quotes give a string; double quotes, backticks and brackets give a quoted
            // name. Neither kind is compared with keywords, so "order" in double quotes serves as
            // a name.
            t.kind = c == '\'' ? Token::Kind::string : Token::Kind::quoted;
            for (;;) {
                if (i_ >= s_.size()) {
                    reason = "unterminated quoted text";
                    return false;
                }
                char d = s_[i_++];
                if (d == close) {
                    // A doubled quote stands for one: 'it''s' gives the text it's. Brackets have
                    // no such escape, so the first ']' closes the name.
                    if (close != ']' && i_ < s_.size() && s_[i_] == close) {
                        t.text += d;  // doubled quote
                        ++i_;
                        continue;
                    }
                    return true;
                }
                t.text += d;
            }
        }
        // Must come before the word branch, because x is a word byte itself and x'00' would
        // otherwise split into a word and a string.
        if ((c == 'x' || c == 'X') && at(i_ + 1) == '\'') {
            size_t j = i_ + 2;
            while (hex(at(j))) ++j;
            // j stands on the first byte that is no hex digit, and j - i_ - 2 is the number of
            // digits. For x'0aFF' at offset 0, j is 6 and the count is 4, so it passes; x'0' has
            // one digit and is refused, since two digits make a byte. The empty x'' passes.
            if (at(j) != '\'' || (j - i_ - 2) % 2 != 0) {
                reason = "bad blob literal";
                return false;
            }
            t.kind = Token::Kind::blob;
            t.text = s_.substr(i_, j + 1 - i_);
            i_ = j + 1;
            return true;
        }
        if (digit(c) || (c == '.' && digit(at(i_ + 1)))) {
            size_t j = i_;
            // A hex digit must follow the x. For a bare 0x the decimal branch reads the 0, and the
            // x left behind then makes it a bad number.
            if (c == '0' && (at(j + 1) == 'x' || at(j + 1) == 'X') && hex(at(j + 2))) {
                j += 2;
                while (hex(at(j))) ++j;
            } else {
                while (digit(at(j))) ++j;
                if (at(j) == '.') {
                    ++j;
                    while (digit(at(j))) ++j;
                }
                // An exponent needs at least one digit after its optional sign: 1.5e-3 is a
                // number, 1e and 1e+ are not. The second index k moves ahead, and j follows once
                // the digits are there.
                if (at(j) == 'e' || at(j) == 'E') {
                    size_t k = j + 1;
                    if (at(k) == '+' || at(k) == '-') ++k;
                    if (!digit(at(k))) {
                        reason = "bad number";
                        return false;
                    }
                    while (digit(at(k))) ++k;
                    j = k;
                }
            }
            // A number may not run into a word: 12abc is refused here instead of being split into
            // 12 and abc.
            if (id_char(at(j))) {
                reason = "bad number";
                return false;
            }
            t.kind = Token::Kind::number;
            t.text = s_.substr(i_, j - i_);
            i_ = j;
            return true;
        }
        if (id_char(c) && !digit(c) && c != '$') {
            t.kind = Token::Kind::word;
            while (i_ < s_.size() && id_char(at(i_))) t.text += s_[i_++];
            return true;
        }
        // Operators, longest first.
        static constexpr const char* kOps[] = {"||", "<=", "<>", "<<", ">=", ">>", "==", "!=", "(", ")", ",", ";",
                                               ".",  "-",  "+",  "*",  "/",  "%",  "=",  "<",  ">", "&", "|", "~"};
        // Taking the longest first matters: with "<" ahead of "<=", the text a<=b would give two
        // operators. Near the end of the text compare sees fewer than n bytes and reports a
        // mismatch, so no bounds check is needed. A lone "!" matches no entry and fails below.
        for (const char* op : kOps) {
            size_t n = std::strlen(op);
            if (s_.compare(i_, n, op) == 0) {
                t.kind = Token::Kind::punct;
                t.text = op;
                i_ += n;
                return true;
            }
        }
        reason = "unexpected character";
        return false;
    }

    // Blanks and comments may alternate, hence the loop. A "--" comment stops before its newline,
    // which the next round skips as a blank.
    void skip_space() {
        while (i_ < s_.size()) {
            char c = s_[i_];
            if (c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f') {
                ++i_;
            } else if (c == '-' && at(i_ + 1) == '-') {
                while (i_ < s_.size() && s_[i_] != '\n') ++i_;
            } else if (c == '/' && at(i_ + 1) == '*') {
                size_t e = s_.find("*/", i_ + 2);
                i_ = e == std::string::npos ? s_.size() : e + 2;
            } else {
                break;
            }
        }
    }

    const std::string& s_;
    size_t i_ = 0;
};

// True for unquoted words alone: a column written "check" in double quotes does not pass for the
// keyword CHECK.
bool is_word(const Token& t, const char* w) { return t.kind == Token::Kind::word && equal_nocase(t.text, w); }
bool is_punct(const Token& t, const char* p) { return t.kind == Token::Kind::punct && t.text == p; }
bool is_punct(const Token& t, char c) { return t.kind == Token::Kind::punct && t.text.size() == 1 && t.text[0] == c; }
// A name: an unquoted word that is no keyword, or a quoted name. Strings
// serve as names where SQLite takes them for names.
bool is_name(const Token& t, bool string_too = true) {
    // Callers pass false for string_too where a string would be a literal or where a string is not
    // accepted as a name, as in expressions and after FROM.
    return (t.kind == Token::Kind::word && !is_keyword(t.text)) || t.kind == Token::Kind::quoted ||
           (string_too && t.kind == Token::Kind::string);
}

// SQLite's column affinity of a declared type: only REAL matters to a
// reader, for SQLite stores whole numbers of REAL columns as integers and
// turns them back into reals when it reads them.
bool real_affinity(const std::string& type) {
    // h holds the last four bytes read, lower-cased; older ones are shifted out. Each marker word
    // is thus found at any position in the type, as in VARCHAR or DOUBLE PRECISION, without a
    // substring search.
    uint32_t h = 0;
    bool numeric = true;  // no affinity found yet
    for (char ch : type) {
        char c = ch >= 'A' && ch <= 'Z' ? static_cast<char>(ch + 32) : ch;
        h = (h << 8) + static_cast<unsigned char>(c);
        auto is = [&](const char* w) {
            return h == (uint32_t{static_cast<unsigned char>(w[0])} << 24 |
                         uint32_t{static_cast<unsigned char>(w[1])} << 16 |
                         uint32_t{static_cast<unsigned char>(w[2])} << 8 | static_cast<unsigned char>(w[3]));
        };
        // The order of the marker words decides. FLOATING POINT first matches "floa" and looks
        // like REAL, but the "int" at the end of POINT then makes it INTEGER, and the result is
        // false.
        if (is("char") || is("clob") || is("text") || is("blob")) {
            return false;  // TEXT or BLOB, whatever follows
        } else if ((is("real") || is("floa") || is("doub")) && numeric) {
            numeric = false;  // REAL, unless TEXT follows
        } else if ((h & 0x00FFFFFF) == (uint32_t{'i'} << 16 | uint32_t{'n'} << 8 | 't')) {
            return false;  // INTEGER
        }
    }
    // An empty type, or one without a marker such as DECIMAL(10,2), ends here with numeric still
    // true and gives false.
    return !numeric;
}


// A statement as a token list with a cursor.
class Parser {
public:
    // Tokenizes the whole statement at once, so an illegal token anywhere, even after the final
    // semicolon, declines it. When this succeeds the list ends with an end token, which peek and
    // take depend on; after a failure the list may be empty, and ok_ keeps parse from touching it.
    // Both references must outlive the parser.
    Parser(const std::string& sql, std::string& reason) : sql_(sql), reason_(reason) {
        Lexer lex(sql);
        Token t;
        do {
            if (!lex.next(t, reason)) {
                ok_ = false;
                return;
            }
            tokens_.push_back(t);
        } while (t.kind != Token::Kind::end);
    }

    // Reads the tokens once from left to right. The cursor and the collected names are not reset,
    // so a Parser serves for one call. out is filled as the parse goes and may be half filled when
    // false is returned.
    bool parse(Statement& out) {
        if (!ok_) return false;
        // CREATE TABLE | [UNIQUE] INDEX | VIEW | TRIGGER [IF NOT EXISTS] name
        if (!is_word(take(), "CREATE")) return fail("not a CREATE statement");
        if (is_word(peek(), "TEMP") || is_word(peek(), "TEMPORARY")) return fail("temporary objects");
        if (is_word(peek(), "VIRTUAL")) return fail("virtual tables");
        Token what = take();
        if (is_word(what, "UNIQUE")) what = take();
        if (is_word(what, "TABLE")) {
            out.kind = Statement::Kind::table;
        } else if (is_word(what, "INDEX")) {
            out.kind = Statement::Kind::index;
        } else if (is_word(what, "VIEW")) {
            out.kind = Statement::Kind::view;
        } else if (is_word(what, "TRIGGER")) {
            out.kind = Statement::Kind::trigger;
        } else {
            return fail("a CREATE statement of another kind");
        }
        if (is_word(peek(), "IF")) {
            take();
            if (!is_word(take(), "NOT") || !is_word(take(), "EXISTS")) return fail("bad IF NOT EXISTS");
        }
        Token name = take();
        if (!is_name(name)) return fail("no name");
        // A qualified name such as main.t is refused; the check has to come before the dispatch,
        // where the '.' would give a less fitting reason.
        if (is_punct(peek(), '.')) return fail("a name with a schema");
        out.name = name.text;
        // Each branch leaves the cursor behind the part it understood. A view must go straight on
        // with AS, so one with a column list after its name is refused.
        bool ok = out.kind == Statement::Kind::table     ? table(out.layout)
                  : out.kind == Statement::Kind::index   ? index(out)
                  : out.kind == Statement::Kind::trigger ? trigger(out)
                                                         : expect("AS") && select();
        if (!ok) return false;
        // The statement ends here; SQLite reads nothing after a semicolon.
        if (is_punct(peek(), ';')) take();
        // What the branches do not know ends up here: an index with a WHERE clause, or a view with
        // a join, GROUP BY or ORDER BY, leaves tokens over and is declined.
        if (peek().kind != Token::Kind::end) return fail("text after the statement");
        return true;
    }

private:
    // Returns false so that callers can leave with one statement. A later reason replaces an
    // earlier one: a malformed type inside CAST is first reported as a bad column type and then as
    // "bad CAST".
    bool fail(const std::string& what) {
        reason_ = what;
        return false;
    }

    // Looking beyond the list gives the end token, so callers may ask for peek(2) without knowing
    // how much is left. The reference stays valid across take(), because the list does not change
    // after construction.
    const Token& peek(size_t ahead = 0) const {
        return tokens_[pos_ + ahead < tokens_.size() ? pos_ + ahead : tokens_.size() - 1];
    }
    // Stays on the end token once it gets there. Loops that call this still stop on truncated
    // text, since the end token satisfies none of the forms they accept.
    Token take() {
        Token t = tokens_[pos_];
        if (pos_ + 1 < tokens_.size()) ++pos_;
        return t;
    }
    // The token is consumed even when it does not match, so this fits places where a mismatch ends
    // the parse, not the testing of alternatives; those use peek.
    bool expect(const char* word) { return is_word(take(), word) || fail(std::string("no ") + word); }
    bool expect_punct(char c) { return is_punct(take(), c) || fail(std::string("no '") + c + "'"); }

    // Gives the declaration index, or -1. Names match without regard to ASCII case, so A and a are
    // the same column.
    static int find(const TableLayout& l, const std::string& name) {
        for (size_t c = 0; c < l.columns.size(); ++c) {
            if (equal_nocase(l.columns[c].name, name)) return static_cast<int>(c);
        }
        return -1;
    }

    // -------- expressions (checked for their form only)

    // What names an expression may hold: any (CHECK, views), none (a
    // default value), or only columns of the table, which SQLite resolves
    // when it reads a generated column.
    enum class Names { any, none, columns };

    // SQLite's parser has a stack of 100 entries; an expression that would
    // need more is refused. Estimated use: two entries per operator still
    // waiting for its right operand, one per sign or NOT, one per
    // parenthesis, three per function call, CASE or CAST.
    static constexpr int kMaxStack = 60;

    // The precedence of the binary operator at the cursor (taking its
    // tokens), or 0 when there is none.
    int binary_operator() {
        struct Op {
            const char* text;
            int precedence;
        };
        // A higher number binds tighter. Level 3 is left free: NOT stands there, between AND at 2
        // and the comparisons, and is handled by operand as a prefix. The order of entries does
        // not matter, as a token's whole text is compared.
        static constexpr Op kPunct[] = {{"||", 10}, {"*", 9},  {"/", 9}, {"%", 9},  {"+", 8},  {"-", 8},
                                        {"<<", 7},  {">>", 7}, {"&", 7}, {"|", 7},  {"<", 5},  {"<=", 5},
                                        {">", 5},   {">=", 5}, {"=", 4}, {"==", 4}, {"!=", 4}, {"<>", 4}};
        for (const Op& op : kPunct) {
            if (is_punct(peek(), op.text)) {
                take();
                return op.precedence;
            }
        }
        if (is_word(peek(), "OR") || is_word(peek(), "AND")) return is_word(take(), "OR") ? 1 : 2;
        if (is_word(peek(), "IS")) {
            take();
            // Takes IS NOT as one operator, so the NOT is not left for the operand. In a IS NULL,
            // the NULL is then read as an ordinary right operand.
            if (is_word(peek(), "NOT")) take();
            return 4;
        }
        // A NOT belongs to the operator only when LIKE or one of its kin follows; otherwise
        // nothing is taken and 0 is returned. ESCAPE is not read here, and the caller stops on it,
        // so a LIKE with ESCAPE is declined.
        if (like_operator(0) || (is_word(peek(), "NOT") && like_operator(1))) {
            if (is_word(peek(), "NOT")) take();
            take();
            return 4;
        }
        return 0;
    }

    // Checks operands and operators in turn without building a tree; waiting keeps just what is
    // needed to estimate stack use. In a = b + c * d it grows to 4, 8, 9, so d is checked with 6
    // more entries than a. In a + b + c the second + drops the first one, as its operand is
    // complete, and the depth stays at one operator.
    bool expr(int used, Names names) {
        std::vector<int> waiting;  // precedences of operators without their right operand
        bool not_allowed = true;   // NOT may lead the operand here
        for (;;) {
            if (!operand(used + 2 * static_cast<int>(waiting.size()), names, not_allowed)) return false;
            int precedence = binary_operator();
            if (precedence == 0) return true;
            while (!waiting.empty() && waiting.back() >= precedence) waiting.pop_back();
            waiting.push_back(precedence);
            // After AND or OR a NOT may lead the next operand, but not after a tighter operator: a
            // AND NOT b passes, a = NOT b is refused.
            not_allowed = precedence <= 2;
        }
    }

    bool like_operator(size_t ahead) const {
        const Token& t = peek(ahead);
        return is_word(t, "LIKE") || is_word(t, "GLOB") || is_word(t, "REGEXP") || is_word(t, "MATCH");
    }

    // Returns how many signs it took, which operand and simple_operand add to the stack estimate;
    // none is fine.
    int signs() {
        int n = 0;
        for (; is_punct(peek(), '-') || is_punct(peek(), '+') || is_punct(peek(), '~'); ++n) take();
        return n;
    }

    // [NOT...] [- + ~ ...] primary [postfix...]
    bool operand(int used, Names names, bool not_allowed) {
        for (; not_allowed && is_word(peek(), "NOT"); ++used) take();
        used += signs();
        if (!primary(used, names)) return false;
        // Postfixes may follow one another, as in a COLLATE NOCASE IS NULL or a NOT NULL; a token
        // that starts none of them ends the operand and is left for binary_operator. t refers to
        // an entry of the token list, not to the cursor, so it can still be tested after a take().
        for (;;) {
            const Token& t = peek();
            if (is_word(t, "COLLATE")) {
                take();
                if (!is_name(take(), false)) return fail("bad COLLATE");
            } else if (is_word(t, "ISNULL") || is_word(t, "NOTNULL")) {
                take();
            } else if (is_word(t, "NOT") && is_word(peek(1), "NULL")) {
                take();
                take();
            } else if (is_word(t, "IN") || (is_word(t, "NOT") && is_word(peek(1), "IN"))) {
                if (is_word(t, "NOT")) take();
                take();
                // The list needs at least one expression: IN () is refused. So are a subquery and
                // a bare table name after IN.
                if (!expect_punct('(') || !expr_list(used + 2, names) || !expect_punct(')')) return false;
            } else if (is_word(t, "BETWEEN") || (is_word(t, "NOT") && is_word(peek(1), "BETWEEN"))) {
                if (is_word(t, "NOT")) take();
                take();
                // The bounds are read by simple_operand because expr would swallow the AND between
                // them as an operator. In a BETWEEN 1 AND 2 AND b, the first AND parts the bounds
                // and the second is left for binary_operator. A bound such as 1 + 1 is accepted
                // only in parentheses.
                if (!simple_operand(used + 2, names) || !expect("AND") || !simple_operand(used + 2, names)) {
                    return false;
                }
            } else {
                return true;
            }
        }
    }

    // An operand of BETWEEN: signs, a primary, a collation.
    bool simple_operand(int used, Names names) {
        used += signs();
        if (!primary(used, names)) return false;
        if (is_word(peek(), "COLLATE")) {
            take();
            if (!is_name(take(), false)) return fail("bad COLLATE");
        }
        return true;
    }

    // Needs at least one expression. The elements share the same starting depth, since one is
    // finished before the next begins.
    bool expr_list(int used, Names names) {
        for (;;) {
            if (!expr(used, names)) return false;
            if (!is_punct(peek(), ',')) return true;
            take();
        }
    }

    bool primary(int used, Names names) {
        // All nested forms come back through here with a larger used, so this limit bounds the
        // recursion of the parser too. Starting from 0, a literal inside 60 pairs of parentheses
        // still passes; with 61 pairs used reaches 61 and the expression is refused.
        if (used > kMaxStack) return fail("expression nested too deeply");
        Token t = take();
        if (t.kind == Token::Kind::number || t.kind == Token::Kind::string || t.kind == Token::Kind::blob) return true;
        if (is_word(t, "NULL") || is_word(t, "CURRENT_DATE") || is_word(t, "CURRENT_TIME") ||
            is_word(t, "CURRENT_TIMESTAMP")) {
            return true;
        }
        // Holds exactly one expression, so row values such as (a, b) and subqueries are refused:
        // the comma is no ')' and SELECT starts no operand.
        if (is_punct(t, '(')) return expr(used + 1, names) && expect_punct(')');
        if (is_word(t, "CAST")) {
            if (!expect_punct('(') || !expr(used + 3, names) || !expect("AS")) return false;
            std::string type;
            // type_name accepts a missing type, which is fine for a column but not for CAST, hence
            // the extra test.
            if (!type_name(type) || type.empty()) return fail("bad CAST");
            return expect_punct(')');
        }
        // Outside a trigger's body RAISE falls through to the end and is refused like any other
        // keyword.
        if (is_word(t, "RAISE") && in_trigger_) {
            // RAISE(IGNORE) | RAISE(ROLLBACK|ABORT|FAIL, 'message')
            if (!expect_punct('(')) return false;
            Token how = take();
            if (is_word(how, "IGNORE")) return expect_punct(')');
            if (!is_word(how, "ROLLBACK") && !is_word(how, "ABORT") && !is_word(how, "FAIL")) return fail("bad RAISE");
            if (!expect_punct(',') || take().kind != Token::Kind::string) return fail("bad RAISE");
            return expect_punct(')');
        }
        if (is_word(t, "CASE")) {
            // Both forms are read: CASE x WHEN ... compares a value, CASE WHEN ... has none. The
            // test after it demands at least one WHEN, so CASE x END is refused.
            if (!is_word(peek(), "WHEN") && !expr(used + 3, names)) return false;
            if (!is_word(peek(), "WHEN")) return fail("bad CASE");
            while (is_word(peek(), "WHEN")) {
                take();
                if (!expr(used + 3, names) || !expect("THEN") || !expr(used + 3, names)) return false;
            }
            if (is_word(peek(), "ELSE")) {
                take();
                if (!expr(used + 3, names)) return false;
            }
            return expect("END");
        }
        // A function whose name is in the keyword list, such as replace(...), does not get here
        // and is declined. The arguments may be *, nothing, or a list; their number is not
        // checked.
        if (t.kind == Token::Kind::word && !is_keyword(t.text) && is_punct(peek(), '(')) {
            // A function call; functions are looked up only when they run.
            if (names != Names::any) return fail("a function in a default or generated value");
            take();
            if (is_punct(peek(), '*')) {
                take();
            } else if (!is_punct(peek(), ')')) {
                if (!expr_list(used + 3, names)) return false;
            }
            return expect_punct(')');
        }
        if (is_name(t, false)) {
            if (names == Names::none) return fail("a name in a default value");
            if (is_punct(peek(), '.')) {
                if (names == Names::columns) return fail("a qualified name in a generated value");
                take();
                if (!is_name(take(), false)) return fail("bad column name");
            }
            // Only noted at this point, because a generated value may use a column declared
            // further on. table looks the names up once all columns are known.
            if (names == Names::columns) column_names_.push_back(t.text);
            return true;
        }
        return fail("unexpected '" + t.text + "' in an expression");
    }

    // -------- CREATE TABLE

    // Type words, and a size in parentheses: "VARCHAR(10)", "DECIMAL(10, 2)".
    bool type_name(std::string& type) {
        size_t first = pos_;
        while (is_name(peek(), false) && peek().kind == Token::Kind::word) {
            if (pos_ > first && !blank_between(tokens_[pos_ - 1], peek())) return fail("a comment in a column type");
            if (!type.empty()) type += ' ';
            type += upper(take().text);
        }
        // No type at all is valid SQL, so an empty result is success. Quoted words and keywords
        // end the loop above, which is what lets a following PRIMARY or NOT be read as a
        // constraint.
        if (type.empty() || !is_punct(peek(), '(')) return true;
        take();
        type += '(';
        // Allows one or two numbers. DECIMAL(10, 2) takes 10 and the comma at n = 0, then 2 and
        // the parenthesis at n = 1, and gives "DECIMAL(10,2)". A comma after the second number
        // leads to n = 2 and fails, as do empty parentheses.
        for (int n = 0;; ++n) {
            if (n == 2) return fail("bad column type");
            if (is_punct(peek(), '-') || is_punct(peek(), '+')) type += take().text;
            Token number = take();
            if (number.kind != Token::Kind::number) return fail("bad column type");
            type += number.text;
            Token t = take();
            if (is_punct(t, ')')) break;
            if (!is_punct(t, ',')) return fail("bad column type");
            type += ',';
        }
        type += ')';
        return true;
    }

    // a must come before b, and both must be tokens of sql_. The accepted characters are those
    // that skip_space treats as blanks; the two sets have to agree.
    bool blank_between(const Token& a, const Token& b) const {
        for (size_t i = a.end; i < b.start; ++i) {
            char c = sql_[i];
            if (c != ' ' && c != '\t' && c != '\n' && c != '\r' && c != '\f') return false;
        }
        return true;
    }

    // ON CONFLICT ROLLBACK | ABORT | FAIL | IGNORE | REPLACE
    bool conflict_clause() {
        // The clause is optional: without ON nothing is taken and the result is true.
        if (!is_word(peek(), "ON")) return true;
        take();
        if (!expect("CONFLICT")) return false;
        Token t = take();
        if (is_word(t, "ROLLBACK") || is_word(t, "ABORT") || is_word(t, "FAIL") || is_word(t, "IGNORE") ||
            is_word(t, "REPLACE")) {
            return true;
        }
        return fail("bad ON CONFLICT");
    }

    bool table(TableLayout& out) {
        // Such a table has no column list to read; its columns come from the SELECT.
        if (is_word(peek(), "AS")) return fail("CREATE TABLE ... AS SELECT");
        if (!expect_punct('(')) return false;

        // Held as names until the list is complete. Resolving them afterwards lets a key given as
        // a column constraint and one given as a table constraint take the same path.
        std::vector<std::string> pk_names;  // the primary key's columns, in key order
        bool pk_desc_column = false;        // column constraint PRIMARY KEY DESC
        bool pk_is_column = false;          // declared as a column constraint
        bool autoincrement = false;
        bool in_constraints = false;
        for (;;) {
            if (!in_constraints &&
                (is_word(peek(), "CONSTRAINT") || is_word(peek(), "PRIMARY") || is_word(peek(), "UNIQUE") ||
                 is_word(peek(), "CHECK") || is_word(peek(), "FOREIGN"))) {
                // Once set this stays set, so no column may follow a table constraint. UNIQUE and
                // FOREIGN count as constraints too, so that table_constraint refuses them with a
                // fitting reason.
                in_constraints = true;
            }
            if (in_constraints) {
                if (!table_constraint(pk_names)) return false;
            } else {
                TableLayout::Column col;
                bool primary = false, desc = false, autoinc = false;
                if (!column(col, primary, desc, autoinc)) return false;
                // Must run before the column is added, or the column would find itself. Case is
                // ignored, so (a, A) is refused.
                if (find(out, col.name) >= 0) return fail("column " + col.name + " declared twice");
                if (primary) {
                    if (!pk_names.empty()) return fail("more than one primary key");
                    pk_names.push_back(col.name);
                    pk_is_column = true;
                    pk_desc_column = desc;
                }
                autoincrement = autoincrement || autoinc;
                out.columns.push_back(std::move(col));
            }
            // Constraints need the comma between them as columns do. After a comma another entry
            // must come: in (a, ) the parenthesis is taken for a column name and fails.
            Token t = take();
            if (is_punct(t, ')')) break;
            if (!is_punct(t, ',')) return fail("unexpected '" + t.text + "' in the column list");
        }
        if (out.columns.empty()) return fail("no columns");
        // Options after the list: WITHOUT ROWID, STRICT, separated by commas.
        bool strict = false;
        // The options are optional, but once there is any text the loop wants a known option after
        // the start and after each comma, so a trailing comma is refused.
        if (!is_punct(peek(), ';') && peek().kind != Token::Kind::end) {
            for (;;) {
                Token t = take();
                if (is_word(t, "WITHOUT")) {
                    Token rowid = take();
                    if (!is_name(rowid) || !equal_nocase(rowid.text, "ROWID")) return fail("bad WITHOUT ROWID");
                    out.without_rowid = true;
                } else if (t.kind == Token::Kind::word && equal_nocase(t.text, "STRICT")) {
                    strict = true;
                } else {
                    return fail("unknown table option '" + t.text + "'");
                }
                if (!is_punct(peek(), ',')) break;
                take();
            }
        }
        if (strict) {
            static constexpr const char* kStrictTypes[] = {"INT", "INTEGER", "REAL", "TEXT", "BLOB", "ANY"};
            // type_name has already upper-cased the types, so an exact comparison is enough. A
            // missing type or one with a size, such as INT(5), is not in the list and is refused.
            for (const auto& c : out.columns) {
                bool known = false;
                for (const char* t : kStrictTypes) known = known || c.type == t;
                if (!known) return fail("column " + c.name + " of a STRICT table has type '" + c.type + "'");
            }
        }

        // The primary key's columns, in key order.
        std::vector<int> pk;
        for (const std::string& name : pk_names) {
            int c = find(out, name);
            if (c < 0) return fail("primary key column " + name + " not declared");
            // The comparison is by index, so PRIMARY KEY (a, A) counts as naming one column twice.
            for (int k : pk) {
                if (k == c) return fail("primary key names column " + name + " twice");
            }
            if (out.columns[static_cast<size_t>(c)].generated) return fail("generated column in the primary key");
            pk.push_back(c);
        }
        for (int c : pk) out.columns[static_cast<size_t>(c)].primary = true;
        bool stored_column = false;
        for (const auto& c : out.columns) stored_column = stored_column || !c.generated;
        if (!stored_column) return fail("no column that is not generated");
        // Done after the column list, when later columns are known too. The lookup knows declared
        // columns alone, so a generated value that uses the implicit rowid is declined.
        for (const std::string& name : column_names_) {
            if (find(out, name) < 0) return fail("generated value of a column uses " + name + ", no column");
        }

        // Maps each declared column to its position in the stored record; -1 marks a column that
        // has none, such as a VIRTUAL generated one, which SQLite computes on reading.
        out.field_of.assign(out.columns.size(), -1);
        int field = 0;
        if (out.without_rowid) {
            if (pk.empty()) return fail("WITHOUT ROWID table without a primary key");
            if (autoincrement) return fail("AUTOINCREMENT in a WITHOUT ROWID table");
            // The key columns lead the record, then the others in declaration order.
            for (int c : pk) out.field_of[static_cast<size_t>(c)] = field++;
            // The key columns were numbered just before and are skipped here. For t(a, b, c,
            // PRIMARY KEY (c, a)) with b stored, c gets 0, a gets 1 and b gets 2, so field_of is
            // {1, 2, 0}.
            for (size_t c = 0; c < out.columns.size(); ++c) {
                if (!out.columns[c].primary && out.columns[c].stored) out.field_of[c] = field++;
            }
        } else {
            // Positions follow the declaration and close the gap of a virtual column: with (a, g
            // AS (a), b), a is 0, g stays -1 and b is 1.
            for (size_t c = 0; c < out.columns.size(); ++c) {
                if (out.columns[c].stored) out.field_of[c] = field++;
            }
            // A single-column key of declared type INTEGER is the rowid,
            // except when declared as a column constraint with DESC.
            if (pk.size() == 1 && out.columns[static_cast<size_t>(pk[0])].type == "INTEGER" &&
                !(pk_is_column && pk_desc_column)) {
                // The type must be exactly INTEGER: INT or INTEGER(8) does not make a rowid. The
                // column keeps its position in field_of, where SQLite stores a NULL; the value is
                // the row's key.
                out.rowid_alias = pk[0];
            }
            // SQLite allows AUTOINCREMENT just on an INTEGER PRIMARY KEY, so the check has to wait
            // until rowid_alias is settled.
            if (autoincrement && out.rowid_alias < 0) return fail("AUTOINCREMENT on a column that is not the rowid");
            // Any other key has an index that a reader does not need.
            out.key_index = !pk.empty() && out.rowid_alias < 0;
        }
        return true;
    }

    // name [type] [constraints...]
    bool column(TableLayout::Column& col, bool& primary, bool& desc, bool& autoinc) {
        // Leaves the ',' or ')' that ends the definition for table to take. primary, desc and
        // autoinc must come in as false; they carry the facts of the key back, because the key
        // concerns the whole table.
        Token name = take();
        if (!is_name(name)) return fail("bad column name '" + name.text + "'");
        col.name = name.text;
        std::string type;
        if (!type_name(type)) return false;
        col.type = type;
        col.real = real_affinity(type);
        bool has_default = false;
        while (!is_punct(peek(), ',') && !is_punct(peek(), ')')) {
            Token t = take();
            if (is_word(t, "CONSTRAINT")) {
                if (!is_name(take())) return fail("bad CONSTRAINT");
                // A constraint must follow the name, so t moves on to its first word. In a
                // CONSTRAINT x, the comma ends up here and is refused.
                t = take();
            }
            if (is_word(t, "PRIMARY")) {
                if (!expect("KEY")) return false;
                if (primary) return fail("more than one primary key");
                primary = true;
                // The direction is reported for the rowid rule in table: INTEGER PRIMARY KEY DESC
                // is no alias of the rowid. ASC leaves desc false, like no direction.
                if (is_word(peek(), "ASC") || is_word(peek(), "DESC")) desc = is_word(take(), "DESC");
                if (!conflict_clause()) return false;
                if (is_word(peek(), "AUTOINCREMENT")) {
                    take();
                    autoinc = true;
                }
            } else if (is_word(t, "NOT")) {
                if (!expect("NULL") || !conflict_clause()) return false;
            } else if (is_word(t, "NULL")) {
                if (!conflict_clause()) return false;
            } else if (is_word(t, "CHECK")) {
                if (!expect_punct('(') || !expr(0, Names::any) || !expect_punct(')')) return false;
            } else if (is_word(t, "DEFAULT")) {
                if (has_default) return fail("two defaults");
                has_default = true;
                if (!default_value(col)) return false;
            } else if (is_word(t, "COLLATE")) {
                Token c = take();
                if (!is_name(c) || !builtin_collation(c.text)) return fail("collation '" + c.text + "'");
            } else if (is_word(t, "GENERATED") || is_word(t, "AS")) {
                if (is_word(t, "GENERATED") && (!expect("ALWAYS") || !expect("AS"))) return false;
                if (col.generated) return fail("two generated values");
                // Set before the expression is read; table uses generated to keep such columns out
                // of the key and to demand at least one ordinary column.
                col.generated = true;
                col.stored = false;  // VIRTUAL unless STORED follows
                if (!expect_punct('(') || !expr(0, Names::columns) || !expect_punct(')')) return false;
                // STORED is no keyword in the list, so its text is compared; the kind test keeps a
                // quoted "STORED" from passing.
                if (peek().kind == Token::Kind::word && equal_nocase(peek().text, "STORED")) {
                    take();
                    col.stored = true;
                } else if (peek().kind == Token::Kind::word && equal_nocase(peek().text, "VIRTUAL")) {
                    take();
                }
            } else {
                // UNIQUE and REFERENCES arrive here as well, so a table with either on a column is
                // declined.
                return fail("column constraint '" + t.text + "'");
            }
        }
        // Tested after the loop because constraints may come in any order: the DEFAULT or PRIMARY
        // KEY may stand before or after the generated value.
        if (col.generated && (has_default || primary)) return fail("generated column with a default or a key");
        return true;
    }

    // DEFAULT literal | [+|-] number | name | ( constant expression )
    bool default_value(TableLayout::Column& col) {
        Token t = take();
        if (is_punct(t, '(')) {
            // Set without working out the value, so DEFAULT (NULL) counts as a default although a
            // plain DEFAULT NULL does not.
            col.has_default = true;
            return expr(0, Names::none) && expect_punct(')');
        }
        if (is_punct(t, '-') || is_punct(t, '+')) t = take();
        // A plain NULL is what a column without a default gives, so has_default is left as it was.
        if (is_word(t, "NULL")) return true;
        if (t.kind == Token::Kind::number || t.kind == Token::Kind::string || t.kind == Token::Kind::blob ||
            is_name(t, false) || is_word(t, "CURRENT_DATE") || is_word(t, "CURRENT_TIME") ||
            is_word(t, "CURRENT_TIMESTAMP")) {
            col.has_default = true;
            return true;
        }
        return fail("bad DEFAULT");
    }

    // A table constraint: [CONSTRAINT name] PRIMARY KEY (...) | CHECK (...).
    bool table_constraint(std::vector<std::string>& pk_names) {
        if (is_word(peek(), "CONSTRAINT")) {
            take();
            if (!is_name(take())) return fail("bad CONSTRAINT");
        }
        Token t = take();
        if (is_word(t, "CHECK")) {
            return expect_punct('(') && expr(0, Names::any) && expect_punct(')') && conflict_clause();
        }
        if (!is_word(t, "PRIMARY")) return fail("table constraint '" + t.text + "'");
        if (!expect("KEY")) return false;
        // Catches a key declared on a column as well as an earlier PRIMARY KEY constraint, since
        // both fill pk_names.
        if (!pk_names.empty()) return fail("more than one primary key");
        if (!expect_punct('(')) return false;
        std::vector<std::string> names;
        if (!column_list(names)) return false;
        pk_names = names;
        return conflict_clause();
    }

    // name [COLLATE c] [ASC|DESC], ... ) — the cursor is past the '('.
    bool column_list(std::vector<std::string>& names) {
        // Takes the closing parenthesis too. Collation and direction are checked and then dropped,
        // so callers get bare names. An expression such as a + 1 or lower(a) is refused, because
        // after the name a ',' or ')' is expected.
        for (;;) {
            Token name = take();
            if (!is_name(name)) return fail("bad column in a key");
            names.push_back(name.text);
            if (is_word(peek(), "COLLATE")) {
                take();
                Token c = take();
                if (!is_name(c) || !builtin_collation(c.text)) return fail("collation '" + c.text + "'");
            }
            if (is_word(peek(), "ASC") || is_word(peek(), "DESC")) take();
            Token t = take();
            if (is_punct(t, ')')) return true;
            if (!is_punct(t, ',')) return fail("bad column list");
        }
    }

    // -------- CREATE INDEX, CREATE VIEW

    bool index(Statement& out) {
        if (!expect("ON")) return false;
        Token table = take();
        if (!is_name(table)) return fail("no table");
        out.table = table.text;
        if (!expect_punct('(')) return false;
        return column_list(out.columns);
    }

    // SELECT [DISTINCT|ALL] columns [FROM name] [WHERE expression]
    bool select() {
        if (!expect("SELECT")) return false;
        if (is_word(peek(), "DISTINCT") || is_word(peek(), "ALL")) take();
        for (;;) {
            if (is_punct(peek(), '*')) {
                // This form has to be tried before expr, which would read t and the dot and then
                // reject the * as a column name.
                take();
            } else if (is_name(peek(), false) && is_punct(peek(1), '.') && is_punct(peek(2), '*')) {
                take();
                take();
                take();
            } else {
                if (!expr(0, Names::any)) return false;
                // An alias needs its AS: in SELECT a b the b is left over and the statement is
                // declined.
                if (is_word(peek(), "AS")) {
                    take();
                    if (!is_name(take())) return fail("bad column alias");
                }
            }
            if (!is_punct(peek(), ',')) break;
            take();
        }
        if (is_word(peek(), "FROM")) {
            // One unqualified table without an alias; a comma, JOIN or '.' after it is left to the
            // caller, which refuses it.
            take();
            if (!is_name(take(), false)) return fail("bad FROM");
        }
        return where();
    }

    bool where() {
        if (!is_word(peek(), "WHERE")) return true;
        take();
        return expr(0, Names::any);
    }

    // [BEFORE|AFTER] DELETE|INSERT|UPDATE [OF columns] ON table [FOR EACH
    // ROW] [WHEN expression] BEGIN statement; ... END
    bool trigger(Statement& out) {
        if (is_word(peek(), "BEFORE") || is_word(peek(), "AFTER")) take();
        Token event = take();
        // The columns after OF are checked for form and not kept. INSTEAD OF triggers are
        // declined, as INSTEAD matches no event.
        if (is_word(event, "UPDATE") && is_word(peek(), "OF")) {
            take();
            std::vector<std::string> names;
            if (!name_list(names)) return false;
        } else if (!is_word(event, "DELETE") && !is_word(event, "INSERT") && !is_word(event, "UPDATE")) {
            return fail("trigger event '" + event.text + "'");
        }
        if (!expect("ON")) return false;
        Token table = take();
        if (!is_name(table)) return fail("no table");
        out.table = table.text;
        if (is_word(peek(), "FOR")) {
            take();
            if (!expect("EACH") || !expect("ROW")) return false;
        }
        if (is_word(peek(), "WHEN")) {
            take();
            if (!expr(0, Names::any)) return false;
        }
        if (!expect("BEGIN")) return false;
        // Set after the WHEN condition has been read, so RAISE is accepted in the body's
        // statements but not in that condition.
        in_trigger_ = true;
        do {
            // The body needs at least one statement, and the semicolon is required after the last
            // one too, before END.
            if (!trigger_step() || !expect_punct(';')) return false;
        } while (!is_word(peek(), "END"));
        in_trigger_ = false;
        take();
        return true;
    }

    // name, ... (no collations): the cursor is on the first name.
    bool name_list(std::vector<std::string>& names) {
        // Leaves the cursor behind the last name, unlike column_list, so the caller must check a
        // closing parenthesis itself.
        for (;;) {
            Token name = take();
            if (!is_name(name)) return fail("bad column name");
            names.push_back(name.text);
            if (!is_punct(peek(), ',')) return true;
            take();
        }
    }

    // [OR ROLLBACK|ABORT|REPLACE|FAIL|IGNORE]
    bool or_conflict() {
        // Like conflict_clause, returns true and takes nothing when the clause is absent.
        if (!is_word(peek(), "OR")) return true;
        take();
        Token t = take();
        if (is_word(t, "ROLLBACK") || is_word(t, "ABORT") || is_word(t, "FAIL") || is_word(t, "IGNORE") ||
            is_word(t, "REPLACE")) {
            return true;
        }
        return fail("bad OR clause");
    }

    // UPDATE, INSERT ... VALUES, DELETE or SELECT, on unqualified tables.
    bool trigger_step() {
        Token t = take();
        if (is_word(t, "UPDATE")) {
            if (!or_conflict() || !is_name(take(), false) || !expect("SET")) return false;
            for (;;) {
                if (!is_name(take(), false) || !expect_punct('=') || !expr(0, Names::any)) return false;
                if (!is_punct(peek(), ',')) break;
                take();
            }
            return where();
        }
        if (is_word(t, "INSERT")) {
            if (!or_conflict() || !expect("INTO") || !is_name(take(), false)) return false;
            if (is_punct(peek(), '(')) {
                take();
                std::vector<std::string> names;
                if (!name_list(names) || !expect_punct(')')) return false;
            }
            if (is_word(peek(), "SELECT")) return select();
            // Takes one row of values: a second row leaves its comma where trigger wants the
            // semicolon. The number of values is not compared with the number of named columns.
            return expect("VALUES") && expect_punct('(') && expr_list(0, Names::any) && expect_punct(')');
        }
        if (is_word(t, "DELETE")) return expect("FROM") && is_name(take(), false) && where();
        if (is_word(t, "SELECT")) {
            // Steps back because select takes the word SELECT itself. The cursor did move in
            // take(), as the end token comes behind this one.
            --pos_;
            return select();
        }
        return fail("trigger statement '" + t.text + "'");
    }

    const std::string& sql_;
    std::string& reason_;
    std::vector<std::string> column_names_;  // the names that generated values use
    bool in_trigger_ = false;                // RAISE is allowed
    // Not changed after the constructor, so references from peek stay valid.
    std::vector<Token> tokens_;
    size_t pos_ = 0;
    bool ok_ = true;
};

}  // namespace

// On failure reason tells why, and out may hold parts of what was read. Callers that need it
// untouched can parse into a local first, as parse_create_table does.
bool parse_statement(const std::string& sql, Statement& out, std::string& reason) {
    Parser parser(sql, reason);
    return parser.parse(out);
}

// Parses into a local statement, so layout keeps its old content when the text is refused or holds
// another kind of statement.
bool parse_create_table(const std::string& sql, TableLayout& layout, std::string& reason) {
    Statement st;
    if (!parse_statement(sql, st, reason)) return false;
    if (st.kind != Statement::Kind::table) {
        reason = "not a CREATE TABLE statement";
        return false;
    }
    layout = std::move(st.layout);
    return true;
}

}  // namespace cdbio::sqlite_reader
