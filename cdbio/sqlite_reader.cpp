// Read-only access to SQLite database files: the file header, the schema
// table on page 1, table b-trees (rowid tables) and index b-trees (WITHOUT
// ROWID tables), records and overflow chains.
#include "cdbio/sqlite_reader.h"

#ifndef _WIN32
#include <fcntl.h>
#include <unistd.h>
#endif

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <unordered_map>
#include <unordered_set>
#include <utility>

namespace cdbio::sqlite_reader {

namespace {

constexpr size_t kHeaderSize = 100;
constexpr uint64_t kMaxFileSize = uint64_t{1} << 30;  // files up to 1 GiB
constexpr int kMaxDepth = 20;                        // b-tree levels, as SQLite allows
constexpr uint64_t kMaxRecordHeader = 98307;         // SQLite refuses longer record headers

// Page types.
constexpr uint8_t kIndexInterior = 0x02;
constexpr uint8_t kTableInterior = 0x05;
constexpr uint8_t kIndexLeaf = 0x0A;
constexpr uint8_t kTableLeaf = 0x0D;

uint32_t be16(const uint8_t* p) { return uint32_t{p[0]} << 8 | p[1]; }
uint32_t be32(const uint8_t* p) { return uint32_t{p[0]} << 24 | uint32_t{p[1]} << 16 | uint32_t{p[2]} << 8 | p[3]; }

// The reasons of a refusal: a file that SQLite refuses too, or one that
// this reader cannot read as SQLite would.
std::string damaged(const std::string& what) { return "cannot read (damaged file: " + what + ")"; }
std::string not_supported(const std::string& what) { return kNotSupported + what + ")"; }

// Reads a varint from [p, end). Returns the number of bytes used, 0 when the
// varint runs past end.
inline size_t get_varint(const uint8_t* p, const uint8_t* end, uint64_t& v) {
    // Most varints of a record are one byte: serial types and small sizes.
    if (p < end && p[0] < 0x80) {
        v = p[0];
        return 1;
    }
    v = 0;
    for (size_t i = 0; i < 9; ++i) {
        if (p + i >= end) return 0;
        if (i == 8) {
            v = (v << 8) | p[i];
            return 9;
        }
        v = (v << 7) | (p[i] & 0x7F);
        if ((p[i] & 0x80) == 0) return i + 1;
    }
    return 0;
}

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

bool equal_nocase(const std::string& a, const std::string& b) { return equal_nocase(a, b.c_str()) && a.size() == b.size(); }

// ---------------------------------------------------------------- b-trees

// One cell's payload, either in place in the image or gathered from its
// overflow chain.
struct Payload {
    const uint8_t* data = nullptr;
    size_t size = 0;
};

// Walks one b-tree, marking every page it uses (tree and overflow pages):
// a page met twice is a cycle or a shared page, and refused.
class Walker {
public:
    Walker(const std::vector<uint8_t>& image, uint32_t page_size, uint32_t usable, uint32_t page_count,
           std::string& reason)
        : image_(image), page_size_(page_size), usable_(usable), page_count_(page_count), reason_(reason),
          used_(size_t{page_count} + 1, 0) {}

    // Walks the tree at root; table trees carry rowids and records in their
    // leaves, index trees keys (records) in all their pages. A false result
    // of fn stops the walk (with an empty reason). fn is called as
    // fn(int64_t rowid, const Payload& payload) for every cell.
    template <class CellFn>
    bool walk(uint32_t root, bool table, CellFn&& fn) {
        return page(root, table, 0, fn);
    }

private:
    bool fail(const std::string& what) {
        reason_ = damaged(what);
        return false;
    }

    const uint8_t* use_page(uint32_t number) {
        if (number < 1 || number > page_count_) {
            fail("page number " + std::to_string(number) + " out of range");
            return nullptr;
        }
        if (used_[number]) {
            fail("page " + std::to_string(number) + " used twice");
            return nullptr;
        }
        used_[number] = 1;
        return image_.data() + size_t{number - 1} * page_size_;
    }

    template <class CellFn>
    bool page(uint32_t number, bool table, int depth, CellFn& fn) {
        if (depth >= kMaxDepth) return fail("b-tree deeper than " + std::to_string(kMaxDepth) + " levels");
        const uint8_t* p = use_page(number);
        if (p == nullptr) return false;
        const uint8_t* end = p + usable_;
        size_t h = number == 1 ? kHeaderSize : 0;
        uint8_t type = p[h];
        bool interior = type == kTableInterior || type == kIndexInterior;
        bool ok_type = table ? (type == kTableInterior || type == kTableLeaf)
                             : (type == kIndexInterior || type == kIndexLeaf);
        if (!ok_type) return fail("page " + std::to_string(number) + " has page type " + std::to_string(type));
        size_t header = interior ? 12 : 8;
        uint32_t cells = be16(p + h + 3);
        size_t array_end = h + header + size_t{cells} * 2;
        if (array_end > usable_ || cells > (page_size_ - 8) / 6) {
            return fail("page " + std::to_string(number) + ": too many cells");
        }
        // SQLite leaves a page without cells only at a leaf root, or at an
        // interior page 1 while a tree shrinks.
        if (cells == 0 && (depth > 0 || (interior && number != 1))) {
            return fail("page " + std::to_string(number) + " has no cells");
        }
        for (uint32_t i = 0; i < cells; ++i) {
            size_t off = be16(p + h + header + size_t{i} * 2);
            if (off < array_end || off >= usable_) {
                return fail("page " + std::to_string(number) + ": cell offset out of range");
            }
            const uint8_t* c = p + off;
            if (interior) {
                if (end - c < 4) return fail("page " + std::to_string(number) + ": cell out of range");
                if (!page(be32(c), table, depth + 1, fn)) return false;
                c += 4;
                if (table) continue;  // a table's interior cells hold only separator keys
            }
            uint64_t size = 0, rowid = 0;
            size_t n = get_varint(c, end, size);
            if (n == 0) return fail("page " + std::to_string(number) + ": cell out of range");
            c += n;
            if (table) {
                n = get_varint(c, end, rowid);
                if (n == 0) return fail("page " + std::to_string(number) + ": cell out of range");
                c += n;
            }
            Payload payload;
            if (!read_payload(c, end, size, table, payload)) return false;
            if (!fn(static_cast<int64_t>(rowid), payload)) {
                reason_.clear();
                return false;
            }
        }
        if (interior) return page(be32(p + h + 8), table, depth + 1, fn);
        return true;
    }

    // The payload of size bytes starting at c, with its local part and
    // overflow chain as the page format divides them.
    bool read_payload(const uint8_t* c, const uint8_t* end, uint64_t size, bool table, Payload& out) {
        const uint64_t u = usable_;
        if (size > image_.size()) return fail("payload size " + std::to_string(size) + " beyond the file");
        const uint64_t max_local = table ? u - 35 : (u - 12) * 64 / 255 - 23;
        const uint64_t min_local = (u - 12) * 32 / 255 - 23;
        uint64_t local = size;
        if (size > max_local) {
            uint64_t k = min_local + (size - min_local) % (u - 4);
            local = k <= max_local ? k : min_local;
        }
        bool spills = local < size;
        if (static_cast<uint64_t>(end - c) < local + (spills ? 4 : 0)) return fail("cell payload out of range");
        if (!spills) {
            out.data = c;
            out.size = static_cast<size_t>(size);
            return true;
        }
        buffer_.assign(c, c + local);
        uint32_t next = be32(c + local);
        uint64_t left = size - local;
        while (left > 0) {
            const uint8_t* p = use_page(next);
            if (p == nullptr) return false;
            uint64_t n = left < u - 4 ? left : u - 4;
            buffer_.insert(buffer_.end(), p + 4, p + 4 + n);
            left -= n;
            uint32_t current = next;
            next = be32(p);
            if (left > 0 && !agrees_with_pointer_map(current, next)) return false;
        }
        out.data = buffer_.data();
        out.size = buffer_.size();
        return true;
    }

    // In a file with a pointer map (auto-vacuum), SQLite skips overflow
    // pages by the map: when the page after page ovfl is mapped as the next
    // page of its chain, SQLite takes it for the next page without reading
    // ovfl's pointer. A pointer that says otherwise is refused, for the two
    // would read different bytes.
    bool agrees_with_pointer_map(uint32_t ovfl, uint32_t next) {
        if (!pointer_map_) return true;
        const uint32_t per_map = usable_ / 5 + 1;
        const uint32_t pending = 0x40000000u / page_size_ + 1;
        auto map_page = [&](uint32_t n) {
            uint32_t m = (n - 2) / per_map * per_map + 2;
            return m == pending ? m + 1 : m;
        };
        uint32_t guess = ovfl + 1;
        while (guess <= page_count_ && (map_page(guess) == guess || guess == pending)) ++guess;
        if (guess > page_count_) return true;
        uint32_t map = map_page(guess);
        size_t entry = size_t{map - 1} * page_size_ + size_t{guess - map - 1} * 5;
        const uint8_t type = image_[entry];
        if (type < 1 || type > 5) return fail("pointer map entry of page " + std::to_string(guess) + " has type " +
                                              std::to_string(type));
        constexpr uint8_t kOverflow2 = 4;
        if (guess == next || type != kOverflow2 || be32(image_.data() + entry + 1) != ovfl) return true;
        return fail("overflow page " + std::to_string(ovfl) + " points to page " + std::to_string(next) +
                    ", its pointer map entry to page " + std::to_string(guess));
    }

    const std::vector<uint8_t>& image_;
    uint32_t page_size_;
    uint32_t usable_;
    uint32_t page_count_;
    std::string& reason_;
    std::vector<uint8_t> used_;
    std::vector<uint8_t> buffer_;

public:
    bool pointer_map_ = false;  // the file has a pointer map (auto-vacuum)
};

// ---------------------------------------------------------------- records

// The length in a record's body of a field of serial type st, or -1 for the
// reserved types 10 and 11.
constexpr int8_t kFixedLength[12] = {0, 1, 2, 3, 4, 6, 8, 8, 0, 0, -1, -1};

// Checks a record and decodes its first keep fields, field f into
// out[slot_of[f]] (none when slot_of[f] < 0; out[f] when slot_of is null);
// fields past keep are only measured. count receives the number of fields.
// Returns false when the record's header or its fields run outside the
// payload.
bool decode_record(const Payload& payload, const int* slot_of, Value* out, size_t keep, size_t& count) {
    count = 0;
    const uint8_t* p = payload.data;
    const uint8_t* end = p + payload.size;
    uint64_t header = 0;
    size_t n = get_varint(p, end, header);
    if (n == 0 || header < n || header > payload.size || header > kMaxRecordHeader) return false;
    const uint8_t* types = p + n;
    const uint8_t* types_end = p + header;
    const uint8_t* body = types_end;
    while (types < types_end) {
        uint64_t st = 0;
        n = get_varint(types, types_end, st);
        if (n == 0) return false;
        types += n;
        uint64_t len = 0;
        if (st < 12) {
            if (kFixedLength[st] < 0) return false;
            len = static_cast<uint64_t>(kFixedLength[st]);
        } else {
            len = (st - 12) / 2;
        }
        if (static_cast<uint64_t>(end - body) < len) return false;
        const int slot = count >= keep ? -1 : slot_of ? slot_of[count] : static_cast<int>(count);
        if (slot >= 0) {
            Value& v = out[slot];
            v = Value{};
            if (st >= 1 && st <= 6) {
                // Big-endian two's complement, sign-extended from the first byte.
                int64_t x = static_cast<int8_t>(body[0]);
                for (uint64_t i = 1; i < len; ++i) x = static_cast<int64_t>(static_cast<uint64_t>(x) << 8 | body[i]);
                v.type = Type::Integer;
                v.integer = x;
            } else if (st == 7) {
                uint64_t x = 0;
                for (int i = 0; i < 8; ++i) x = (x << 8) | body[i];
                v.type = Type::Real;
                std::memcpy(&v.real, &x, sizeof x);
            } else if (st == 8 || st == 9) {
                v.type = Type::Integer;
                v.integer = st == 9;
            } else if (st >= 12) {
                v.type = (st & 1) ? Type::Text : Type::Blob;
                v.data = body;
                v.size = static_cast<size_t>(len);
            }
        }
        body += len;
        ++count;
    }
    // The fields fill the payload exactly.
    return body == end;
}

// ---------------------------------------------------------------- SQL

// The schema's statements are read by a strict parser of a subset of the
// SQL that SQLite accepts: whatever it does not know for certain to be
// valid it declines, because SQLite refuses a file whose schema holds one
// statement that it cannot parse.

struct Token {
    enum Kind { End, Word, Quoted, String, Number, Blob, Punct } kind = End;
    std::string text;  // a word as written, a name or string dequoted, an operator
    size_t start = 0;  // the token's bytes in the statement
    size_t end = 0;
};

// SQLite's keywords. None of them is taken for a name when unquoted (SQLite
// takes some of them for names, and this parser declines those files).
constexpr const char* kKeywords[] = {
    "ABORT", "ACTION", "ADD", "AFTER", "ALL", "ALTER", "ALWAYS", "ANALYZE", "AND", "AS", "ASC", "ATTACH",
    "AUTOINCREMENT", "BEFORE", "BEGIN", "BETWEEN", "BY", "CASCADE", "CASE", "CAST", "CHECK", "COLLATE", "COLUMN",
    "COMMIT", "CONFLICT", "CONSTRAINT", "CREATE", "CROSS", "CURRENT", "CURRENT_DATE", "CURRENT_TIME",
    "CURRENT_TIMESTAMP", "DATABASE", "DEFAULT", "DEFERRABLE", "DEFERRED", "DELETE", "DESC", "DETACH", "DISTINCT",
    "DO", "DROP", "EACH", "ELSE", "END", "ESCAPE", "EXCEPT", "EXCLUDE", "EXCLUSIVE", "EXISTS", "EXPLAIN", "FAIL",
    "FILTER", "FIRST", "FOLLOWING", "FOR", "FOREIGN", "FROM", "FULL", "GENERATED", "GLOB", "GROUP", "GROUPS",
    "HAVING", "IF", "IGNORE", "IMMEDIATE", "IN", "INDEX", "INDEXED", "INITIALLY", "INNER", "INSERT", "INSTEAD",
    "INTERSECT", "INTO", "IS", "ISNULL", "JOIN", "KEY", "LAST", "LEFT", "LIKE", "LIMIT", "MATCH", "MATERIALIZED",
    "NATURAL", "NO", "NOT", "NOTHING", "NOTNULL", "NULL", "NULLS", "OF", "OFFSET", "ON", "OR", "ORDER", "OTHERS",
    "OUTER", "OVER", "PARTITION", "PLAN", "PRAGMA", "PRECEDING", "PRIMARY", "QUERY", "RAISE", "RANGE",
    "RECURSIVE", "REFERENCES", "REGEXP", "REINDEX", "RELEASE", "RENAME", "REPLACE", "RESTRICT", "RETURNING",
    "RIGHT", "ROLLBACK", "ROW", "ROWS", "SAVEPOINT", "SELECT", "SET", "TABLE", "TEMP", "TEMPORARY", "THEN", "TIES",
    "TO", "TRANSACTION", "TRIGGER", "UNBOUNDED", "UNION", "UNIQUE", "UPDATE", "USING", "VACUUM", "VALUES", "VIEW",
    "VIRTUAL", "WHEN", "WHERE", "WINDOW", "WITH", "WITHOUT",
};

bool is_keyword(const std::string& word) {
    for (const char* k : kKeywords) {
        if (equal_nocase(word, k)) return true;
    }
    return false;
}

// The collations that every SQLite has.
bool builtin_collation(const std::string& name) {
    return equal_nocase(name, "BINARY") || equal_nocase(name, "NOCASE") || equal_nocase(name, "RTRIM");
}

// Splits SQL text into tokens as SQLite's tokenizer does; comments and
// blanks are dropped. Anything SQLite would call an illegal token, and
// parameters (which a schema cannot hold), fail.
class Lexer {
public:
    explicit Lexer(const std::string& s) : s_(s) {}

    bool next(Token& t, std::string& reason) {
        skip_space();
        t = Token{};
        t.start = i_;
        bool ok = scan(t, reason);
        t.end = i_;
        return ok;
    }

private:
    static bool id_char(unsigned char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' ||
               c == '$' || c >= 0x80;
    }
    static bool digit(unsigned char c) { return c >= '0' && c <= '9'; }
    static bool hex(unsigned char c) {
        return digit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
    }
    unsigned char at(size_t i) const { return i < s_.size() ? static_cast<unsigned char>(s_[i]) : 0; }

    bool scan(Token& t, std::string& reason) {
        if (i_ >= s_.size()) return true;
        unsigned char c = at(i_);
        if (c == '"' || c == '\'' || c == '`' || c == '[') {
            char close = c == '[' ? ']' : static_cast<char>(c);
            ++i_;
            t.kind = c == '\'' ? Token::String : Token::Quoted;
            for (;;) {
                if (i_ >= s_.size()) {
                    reason = "unterminated quoted text";
                    return false;
                }
                char d = s_[i_++];
                if (d == close) {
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
        if ((c == 'x' || c == 'X') && at(i_ + 1) == '\'') {
            size_t j = i_ + 2;
            while (hex(at(j))) ++j;
            if (at(j) != '\'' || (j - i_ - 2) % 2 != 0) {
                reason = "bad blob literal";
                return false;
            }
            t.kind = Token::Blob;
            t.text = s_.substr(i_, j + 1 - i_);
            i_ = j + 1;
            return true;
        }
        if (digit(c) || (c == '.' && digit(at(i_ + 1)))) {
            size_t j = i_;
            if (c == '0' && (at(j + 1) == 'x' || at(j + 1) == 'X') && hex(at(j + 2))) {
                j += 2;
                while (hex(at(j))) ++j;
            } else {
                while (digit(at(j))) ++j;
                if (at(j) == '.') {
                    ++j;
                    while (digit(at(j))) ++j;
                }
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
            if (id_char(at(j))) {
                reason = "bad number";
                return false;
            }
            t.kind = Token::Number;
            t.text = s_.substr(i_, j - i_);
            i_ = j;
            return true;
        }
        if (id_char(c) && !digit(c) && c != '$') {
            t.kind = Token::Word;
            while (i_ < s_.size() && id_char(at(i_))) t.text += s_[i_++];
            return true;
        }
        // Operators, longest first.
        static constexpr const char* kOps[] = {"||", "<=", "<>", "<<", ">=", ">>", "==", "!=", "(", ")", ",", ";",
                                               ".",  "-",  "+",  "*",  "/",  "%",  "=",  "<",  ">", "&", "|", "~"};
        for (const char* op : kOps) {
            size_t n = std::strlen(op);
            if (s_.compare(i_, n, op) == 0) {
                t.kind = Token::Punct;
                t.text = op;
                i_ += n;
                return true;
            }
        }
        reason = "unexpected character";
        return false;
    }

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

bool is_word(const Token& t, const char* w) { return t.kind == Token::Word && equal_nocase(t.text, w); }
bool is_punct(const Token& t, const char* p) { return t.kind == Token::Punct && t.text == p; }
bool is_punct(const Token& t, char c) { return t.kind == Token::Punct && t.text.size() == 1 && t.text[0] == c; }
// A name: an unquoted word that is no keyword, or a quoted name. Strings
// serve as names where SQLite takes them for names.
bool is_name(const Token& t, bool string_too = true) {
    return (t.kind == Token::Word && !is_keyword(t.text)) || t.kind == Token::Quoted ||
           (string_too && t.kind == Token::String);
}

std::string upper(std::string s) {
    for (char& c : s) {
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
    }
    return s;
}

// SQLite's column affinity of a declared type: only REAL matters to a
// reader, for SQLite stores whole numbers of REAL columns as integers and
// turns them back into reals when it reads them.
bool real_affinity(const std::string& type) {
    uint32_t h = 0;
    bool numeric = true;  // no affinity found yet
    for (char ch : type) {
        char c = ch >= 'A' && ch <= 'Z' ? static_cast<char>(ch + 32) : ch;
        h = (h << 8) + static_cast<unsigned char>(c);
        auto is = [&](const char* w) {
            return h == (uint32_t{static_cast<unsigned char>(w[0])} << 24 | uint32_t{static_cast<unsigned char>(w[1])} << 16 |
                         uint32_t{static_cast<unsigned char>(w[2])} << 8 | static_cast<unsigned char>(w[3]));
        };
        if (is("char") || is("clob") || is("text") || is("blob")) {
            return false;  // TEXT or BLOB, whatever follows
        } else if ((is("real") || is("floa") || is("doub")) && numeric) {
            numeric = false;  // REAL, unless TEXT follows
        } else if ((h & 0x00FFFFFF) == (uint32_t{'i'} << 16 | uint32_t{'n'} << 8 | 't')) {
            return false;  // INTEGER
        }
    }
    return !numeric;
}

// One statement of the schema, as the parser understood it.
struct Statement {
    enum Kind { Table, Index, View, Trigger } kind = Table;
    std::string name;
    std::string table;        // the table of an index or trigger
    std::vector<std::string> columns;  // an index's columns
    TableLayout layout;       // a table's columns
};

// A statement as a token list with a cursor.
class Parser {
public:
    Parser(const std::string& sql, std::string& reason) : sql_(sql), reason_(reason) {
        Lexer lex(sql);
        Token t;
        do {
            if (!lex.next(t, reason)) {
                ok_ = false;
                return;
            }
            tokens_.push_back(t);
        } while (t.kind != Token::End);
    }

    bool parse(Statement& out) {
        if (!ok_) return false;
        // CREATE TABLE | [UNIQUE] INDEX | VIEW | TRIGGER [IF NOT EXISTS] name
        if (!is_word(take(), "CREATE")) return fail("not a CREATE statement");
        if (is_word(peek(), "TEMP") || is_word(peek(), "TEMPORARY")) return fail("temporary objects");
        if (is_word(peek(), "VIRTUAL")) return fail("virtual tables");
        Token what = take();
        if (is_word(what, "UNIQUE")) what = take();
        if (is_word(what, "TABLE")) {
            out.kind = Statement::Table;
        } else if (is_word(what, "INDEX")) {
            out.kind = Statement::Index;
        } else if (is_word(what, "VIEW")) {
            out.kind = Statement::View;
        } else if (is_word(what, "TRIGGER")) {
            out.kind = Statement::Trigger;
        } else {
            return fail("a CREATE statement of another kind");
        }
        if (is_word(peek(), "IF")) {
            take();
            if (!is_word(take(), "NOT") || !is_word(take(), "EXISTS")) return fail("bad IF NOT EXISTS");
        }
        Token name = take();
        if (!is_name(name)) return fail("no name");
        if (is_punct(peek(), '.')) return fail("a name with a schema");
        out.name = name.text;
        bool ok = out.kind == Statement::Table     ? table(out.layout)
                  : out.kind == Statement::Index   ? index(out)
                  : out.kind == Statement::Trigger ? trigger(out)
                                                   : expect("AS") && select();
        if (!ok) return false;
        // The statement ends here; SQLite reads nothing after a semicolon.
        if (is_punct(peek(), ';')) take();
        if (peek().kind != Token::End) return fail("text after the statement");
        return true;
    }

private:
    bool fail(const std::string& what) {
        reason_ = what;
        return false;
    }

    const Token& peek(size_t ahead = 0) const {
        return tokens_[pos_ + ahead < tokens_.size() ? pos_ + ahead : tokens_.size() - 1];
    }
    Token take() {
        Token t = tokens_[pos_];
        if (pos_ + 1 < tokens_.size()) ++pos_;
        return t;
    }
    bool expect(const char* word) { return is_word(take(), word) || fail(std::string("no ") + word); }
    bool expect_punct(char c) { return is_punct(take(), c) || fail(std::string("no '") + c + "'"); }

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
    enum class Names { Any, None, Columns };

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
        static constexpr Op kPunct[] = {{"||", 10}, {"*", 9},  {"/", 9},  {"%", 9},  {"+", 8},  {"-", 8},
                                        {"<<", 7},  {">>", 7}, {"&", 7},  {"|", 7},  {"<", 5},  {"<=", 5},
                                        {">", 5},   {">=", 5}, {"=", 4},  {"==", 4}, {"!=", 4}, {"<>", 4}};
        for (const Op& op : kPunct) {
            if (is_punct(peek(), op.text)) {
                take();
                return op.precedence;
            }
        }
        if (is_word(peek(), "OR") || is_word(peek(), "AND")) return is_word(take(), "OR") ? 1 : 2;
        if (is_word(peek(), "IS")) {
            take();
            if (is_word(peek(), "NOT")) take();
            return 4;
        }
        if (like_operator(0) || (is_word(peek(), "NOT") && like_operator(1))) {
            if (is_word(peek(), "NOT")) take();
            take();
            return 4;
        }
        return 0;
    }

    bool expr(int used, Names names) {
        std::vector<int> waiting;  // precedences of operators without their right operand
        bool not_allowed = true;   // NOT may lead the operand here
        for (;;) {
            if (!operand(used + 2 * static_cast<int>(waiting.size()), names, not_allowed)) return false;
            int precedence = binary_operator();
            if (precedence == 0) return true;
            while (!waiting.empty() && waiting.back() >= precedence) waiting.pop_back();
            waiting.push_back(precedence);
            not_allowed = precedence <= 2;
        }
    }

    bool like_operator(size_t ahead) const {
        const Token& t = peek(ahead);
        return is_word(t, "LIKE") || is_word(t, "GLOB") || is_word(t, "REGEXP") || is_word(t, "MATCH");
    }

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
                if (!expect_punct('(') || !expr_list(used + 2, names) || !expect_punct(')')) return false;
            } else if (is_word(t, "BETWEEN") || (is_word(t, "NOT") && is_word(peek(1), "BETWEEN"))) {
                if (is_word(t, "NOT")) take();
                take();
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

    bool expr_list(int used, Names names) {
        for (;;) {
            if (!expr(used, names)) return false;
            if (!is_punct(peek(), ',')) return true;
            take();
        }
    }

    bool primary(int used, Names names) {
        if (used > kMaxStack) return fail("expression nested too deeply");
        Token t = take();
        if (t.kind == Token::Number || t.kind == Token::String || t.kind == Token::Blob) return true;
        if (is_word(t, "NULL") || is_word(t, "CURRENT_DATE") || is_word(t, "CURRENT_TIME") ||
            is_word(t, "CURRENT_TIMESTAMP")) {
            return true;
        }
        if (is_punct(t, '(')) return expr(used + 1, names) && expect_punct(')');
        if (is_word(t, "CAST")) {
            if (!expect_punct('(') || !expr(used + 3, names) || !expect("AS")) return false;
            std::string type;
            if (!type_name(type) || type.empty()) return fail("bad CAST");
            return expect_punct(')');
        }
        if (is_word(t, "RAISE") && in_trigger_) {
            // RAISE(IGNORE) | RAISE(ROLLBACK|ABORT|FAIL, 'message')
            if (!expect_punct('(')) return false;
            Token how = take();
            if (is_word(how, "IGNORE")) return expect_punct(')');
            if (!is_word(how, "ROLLBACK") && !is_word(how, "ABORT") && !is_word(how, "FAIL")) return fail("bad RAISE");
            if (!expect_punct(',') || take().kind != Token::String) return fail("bad RAISE");
            return expect_punct(')');
        }
        if (is_word(t, "CASE")) {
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
        if (t.kind == Token::Word && !is_keyword(t.text) && is_punct(peek(), '(')) {
            // A function call; functions are looked up only when they run.
            if (names != Names::Any) return fail("a function in a default or generated value");
            take();
            if (is_punct(peek(), '*')) {
                take();
            } else if (!is_punct(peek(), ')')) {
                if (!expr_list(used + 3, names)) return false;
            }
            return expect_punct(')');
        }
        if (is_name(t, false)) {
            if (names == Names::None) return fail("a name in a default value");
            if (is_punct(peek(), '.')) {
                if (names == Names::Columns) return fail("a qualified name in a generated value");
                take();
                if (!is_name(take(), false)) return fail("bad column name");
            }
            if (names == Names::Columns) column_names_.push_back(t.text);
            return true;
        }
        return fail("unexpected '" + t.text + "' in an expression");
    }

    // -------- CREATE TABLE

    // Type words, and a size in parentheses: "VARCHAR(10)", "DECIMAL(10, 2)".
    bool type_name(std::string& type) {
        size_t first = pos_;
        while (is_name(peek(), false) && peek().kind == Token::Word) {
            if (pos_ > first && !blank_between(tokens_[pos_ - 1], peek())) return fail("a comment in a column type");
            if (!type.empty()) type += ' ';
            type += upper(take().text);
        }
        if (type.empty() || !is_punct(peek(), '(')) return true;
        take();
        type += '(';
        for (int n = 0;; ++n) {
            if (n == 2) return fail("bad column type");
            if (is_punct(peek(), '-') || is_punct(peek(), '+')) type += take().text;
            Token number = take();
            if (number.kind != Token::Number) return fail("bad column type");
            type += number.text;
            Token t = take();
            if (is_punct(t, ')')) break;
            if (!is_punct(t, ',')) return fail("bad column type");
            type += ',';
        }
        type += ')';
        return true;
    }

    bool blank_between(const Token& a, const Token& b) const {
        for (size_t i = a.end; i < b.start; ++i) {
            char c = sql_[i];
            if (c != ' ' && c != '\t' && c != '\n' && c != '\r' && c != '\f') return false;
        }
        return true;
    }

    // ON CONFLICT ROLLBACK | ABORT | FAIL | IGNORE | REPLACE
    bool conflict_clause() {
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
        if (is_word(peek(), "AS")) return fail("CREATE TABLE ... AS SELECT");
        if (!expect_punct('(')) return false;

        std::vector<std::string> pk_names;  // the primary key's columns, in key order
        bool pk_desc_column = false;        // column constraint PRIMARY KEY DESC
        bool pk_is_column = false;          // declared as a column constraint
        bool autoincrement = false;
        bool in_constraints = false;
        for (;;) {
            if (!in_constraints && (is_word(peek(), "CONSTRAINT") || is_word(peek(), "PRIMARY") ||
                                    is_word(peek(), "UNIQUE") || is_word(peek(), "CHECK") ||
                                    is_word(peek(), "FOREIGN"))) {
                in_constraints = true;
            }
            if (in_constraints) {
                if (!table_constraint(pk_names)) return false;
            } else {
                TableLayout::Column col;
                bool primary = false, desc = false, autoinc = false;
                if (!column(col, primary, desc, autoinc)) return false;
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
            Token t = take();
            if (is_punct(t, ')')) break;
            if (!is_punct(t, ',')) return fail("unexpected '" + t.text + "' in the column list");
        }
        if (out.columns.empty()) return fail("no columns");
        // Options after the list: WITHOUT ROWID, STRICT, separated by commas.
        bool strict = false;
        if (!is_punct(peek(), ';') && peek().kind != Token::End) {
            for (;;) {
                Token t = take();
                if (is_word(t, "WITHOUT")) {
                    Token rowid = take();
                    if (!is_name(rowid) || !equal_nocase(rowid.text, "ROWID")) return fail("bad WITHOUT ROWID");
                    out.without_rowid = true;
                } else if (t.kind == Token::Word && equal_nocase(t.text, "STRICT")) {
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
        for (const std::string& name : column_names_) {
            if (find(out, name) < 0) return fail("generated value of a column uses " + name + ", no column");
        }

        out.field_of.assign(out.columns.size(), -1);
        int field = 0;
        if (out.without_rowid) {
            if (pk.empty()) return fail("WITHOUT ROWID table without a primary key");
            if (autoincrement) return fail("AUTOINCREMENT in a WITHOUT ROWID table");
            // The key columns lead the record, then the others in declaration order.
            for (int c : pk) out.field_of[static_cast<size_t>(c)] = field++;
            for (size_t c = 0; c < out.columns.size(); ++c) {
                if (!out.columns[c].primary && out.columns[c].stored) out.field_of[c] = field++;
            }
        } else {
            for (size_t c = 0; c < out.columns.size(); ++c) {
                if (out.columns[c].stored) out.field_of[c] = field++;
            }
            // A single-column key of declared type INTEGER is the rowid,
            // except when declared as a column constraint with DESC.
            if (pk.size() == 1 && out.columns[static_cast<size_t>(pk[0])].type == "INTEGER" &&
                !(pk_is_column && pk_desc_column)) {
                out.rowid_alias = pk[0];
            }
            if (autoincrement && out.rowid_alias < 0) return fail("AUTOINCREMENT on a column that is not the rowid");
            // Any other key has an index that a reader does not need.
            out.key_index = !pk.empty() && out.rowid_alias < 0;
        }
        return true;
    }

    // name [type] [constraints...]
    bool column(TableLayout::Column& col, bool& primary, bool& desc, bool& autoinc) {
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
                t = take();
            }
            if (is_word(t, "PRIMARY")) {
                if (!expect("KEY")) return false;
                if (primary) return fail("more than one primary key");
                primary = true;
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
                if (!expect_punct('(') || !expr(0, Names::Any) || !expect_punct(')')) return false;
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
                col.generated = true;
                col.stored = false;  // VIRTUAL unless STORED follows
                if (!expect_punct('(') || !expr(0, Names::Columns) || !expect_punct(')')) return false;
                if (peek().kind == Token::Word && equal_nocase(peek().text, "STORED")) {
                    take();
                    col.stored = true;
                } else if (peek().kind == Token::Word && equal_nocase(peek().text, "VIRTUAL")) {
                    take();
                }
            } else {
                return fail("column constraint '" + t.text + "'");
            }
        }
        if (col.generated && (has_default || primary)) return fail("generated column with a default or a key");
        return true;
    }

    // DEFAULT literal | [+|-] number | name | ( constant expression )
    bool default_value(TableLayout::Column& col) {
        Token t = take();
        if (is_punct(t, '(')) {
            col.has_default = true;
            return expr(0, Names::None) && expect_punct(')');
        }
        if (is_punct(t, '-') || is_punct(t, '+')) t = take();
        if (is_word(t, "NULL")) return true;
        if (t.kind == Token::Number || t.kind == Token::String || t.kind == Token::Blob || is_name(t, false) ||
            is_word(t, "CURRENT_DATE") || is_word(t, "CURRENT_TIME") || is_word(t, "CURRENT_TIMESTAMP")) {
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
            return expect_punct('(') && expr(0, Names::Any) && expect_punct(')') && conflict_clause();
        }
        if (!is_word(t, "PRIMARY")) return fail("table constraint '" + t.text + "'");
        if (!expect("KEY")) return false;
        if (!pk_names.empty()) return fail("more than one primary key");
        if (!expect_punct('(')) return false;
        std::vector<std::string> names;
        if (!column_list(names)) return false;
        pk_names = names;
        return conflict_clause();
    }

    // name [COLLATE c] [ASC|DESC], ... ) — the cursor is past the '('.
    bool column_list(std::vector<std::string>& names) {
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
                take();
            } else if (is_name(peek(), false) && is_punct(peek(1), '.') && is_punct(peek(2), '*')) {
                take();
                take();
                take();
            } else {
                if (!expr(0, Names::Any)) return false;
                if (is_word(peek(), "AS")) {
                    take();
                    if (!is_name(take())) return fail("bad column alias");
                }
            }
            if (!is_punct(peek(), ',')) break;
            take();
        }
        if (is_word(peek(), "FROM")) {
            take();
            if (!is_name(take(), false)) return fail("bad FROM");
        }
        return where();
    }

    bool where() {
        if (!is_word(peek(), "WHERE")) return true;
        take();
        return expr(0, Names::Any);
    }

    // [BEFORE|AFTER] DELETE|INSERT|UPDATE [OF columns] ON table [FOR EACH
    // ROW] [WHEN expression] BEGIN statement; ... END
    bool trigger(Statement& out) {
        if (is_word(peek(), "BEFORE") || is_word(peek(), "AFTER")) take();
        Token event = take();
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
            if (!expr(0, Names::Any)) return false;
        }
        if (!expect("BEGIN")) return false;
        in_trigger_ = true;
        do {
            if (!trigger_step() || !expect_punct(';')) return false;
        } while (!is_word(peek(), "END"));
        in_trigger_ = false;
        take();
        return true;
    }

    // name, ... (no collations): the cursor is on the first name.
    bool name_list(std::vector<std::string>& names) {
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
                if (!is_name(take(), false) || !expect_punct('=') || !expr(0, Names::Any)) return false;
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
            return expect("VALUES") && expect_punct('(') && expr_list(0, Names::Any) && expect_punct(')');
        }
        if (is_word(t, "DELETE")) return expect("FROM") && is_name(take(), false) && where();
        if (is_word(t, "SELECT")) {
            --pos_;
            return select();
        }
        return fail("trigger statement '" + t.text + "'");
    }

    const std::string& sql_;
    std::string& reason_;
    std::vector<std::string> column_names_;  // the names that generated values use
    bool in_trigger_ = false;                // RAISE is allowed
    std::vector<Token> tokens_;
    size_t pos_ = 0;
    bool ok_ = true;
};

bool parse_statement(const std::string& sql, Statement& out, std::string& reason) {
    Parser parser(sql, reason);
    return parser.parse(out);
}

bool read_whole_file(const std::string& path, std::vector<uint8_t>& out, std::string& reason,
                     bool missing_is_empty = false) {
    FILE* f = std::fopen(path.c_str(), "rb");
    if (f == nullptr) {
        out.clear();
        if (missing_is_empty && errno == ENOENT) return true;
        reason = std::string("cannot open (") + std::strerror(errno) + ")";
        return false;
    }
    out.clear();
    uint8_t chunk[65536];
    size_t n;
    while ((n = std::fread(chunk, 1, sizeof chunk, f)) > 0) {
        if (out.size() + n > kMaxFileSize) {
            std::fclose(f);
            reason = "cannot read (file larger than 1 GiB)";
            return false;
        }
        out.insert(out.end(), chunk, chunk + n);
    }
    bool failed = std::ferror(f) != 0;
    std::fclose(f);
    if (failed) {
        reason = "cannot read (read error)";
        return false;
    }
    return true;
}

// ---------------------------------------------------------------- write-ahead log

constexpr uint32_t kWalMagic = 0x377f0682;  // | 1: checksums of big-endian words
constexpr uint32_t kWalVersion = 3007000;
constexpr size_t kWalHeader = 32;
constexpr size_t kFrameHeader = 24;

// The running checksum of the log: pairs of 32-bit words, in the byte order
// that the log's magic number names.
void wal_checksum(bool big, const uint8_t* p, size_t n, uint32_t& s0, uint32_t& s1) {
    auto word = [big](const uint8_t* q) {
        return big ? be32(q) : uint32_t{q[3]} << 24 | uint32_t{q[2]} << 16 | uint32_t{q[1]} << 8 | q[0];
    };
    for (size_t i = 0; i + 8 <= n; i += 8) {
        s0 += word(p + i) + s1;
        s1 += word(p + i + 4) + s0;
    }
}

// Puts the committed frames of a write-ahead log into the image, as SQLite
// reads a database with its log. A log whose header is damaged, and frames
// after the first that does not belong to the log (other salts, a wrong
// checksum: left over from before a checkpoint), hold nothing.
bool apply_wal(const std::vector<uint8_t>& wal, std::vector<uint8_t>& image, const std::string& wal_path,
               std::string& reason) {
    if (wal.size() < kWalHeader) return true;
    const uint8_t* h = wal.data();
    uint32_t magic = be32(h);
    uint32_t page_size = be32(h + 8);
    if ((magic & ~uint32_t{1}) != kWalMagic || page_size < 512 || page_size > 65536 ||
        (page_size & (page_size - 1)) != 0) {
        return true;
    }
    const bool big = (magic & 1) != 0;
    uint32_t s0 = 0, s1 = 0;
    wal_checksum(big, h, 24, s0, s1);
    if (s0 != be32(h + 24) || s1 != be32(h + 28)) return true;
    if (be32(h + 4) != kWalVersion) {
        reason = not_supported("write-ahead log " + wal_path + " of version " + std::to_string(be32(h + 4)));
        return false;
    }
    std::vector<std::pair<uint32_t, size_t>> frames;  // page number, offset of the page in the log
    size_t committed = 0;                             // frames up to the last commit
    uint32_t pages = 0;                               // the database's size at that commit
    for (size_t off = kWalHeader; off + kFrameHeader + page_size <= wal.size(); off += kFrameHeader + page_size) {
        const uint8_t* f = wal.data() + off;
        uint32_t number = be32(f);
        if (number == 0 || std::memcmp(f + 8, h + 16, 8) != 0) break;
        uint32_t c0 = s0, c1 = s1;
        wal_checksum(big, f, 8, c0, c1);
        wal_checksum(big, f + kFrameHeader, page_size, c0, c1);
        if (c0 != be32(f + 16) || c1 != be32(f + 20)) break;
        s0 = c0;
        s1 = c1;
        frames.emplace_back(number, off + kFrameHeader);
        if (be32(f + 4) != 0) {
            committed = frames.size();
            pages = be32(f + 4);
        }
    }
    if (committed == 0) return true;
    uint32_t db_page_size = 0;
    if (image.size() >= kHeaderSize) {
        db_page_size = be16(image.data() + 16);
        if (db_page_size == 1) db_page_size = 65536;
    }
    if (image.empty() || db_page_size != page_size) {
        reason = not_supported("the write-ahead log " + wal_path +
                               " holds pages of another size than the database's; checkpoint it first");
        return false;
    }
    if (uint64_t{pages} * page_size > kMaxFileSize) {
        reason = "cannot read (file larger than 1 GiB)";
        return false;
    }
    image.resize(size_t{pages} * page_size, 0);
    for (size_t i = 0; i < committed; ++i) {
        auto [number, at] = frames[i];
        if (number <= pages) std::memcpy(image.data() + size_t{number - 1} * page_size, wal.data() + at, page_size);
    }
    return true;
}

// ---------------------------------------------------------------- rollback journal

// True when another process holds the write lock that SQLite's writers take
// (on the byte after the pending byte) before they write a journal.
bool writer_active(const std::string& path) {
#ifdef _WIN32
    (void)path;
    return false;
#else
    int fd = ::open(path.c_str(), O_RDONLY);
    if (fd < 0) return false;
    struct flock lock {};
    lock.l_type = F_WRLCK;
    lock.l_whence = SEEK_SET;
    lock.l_start = 0x40000001;
    lock.l_len = 1;
    bool held = ::fcntl(fd, F_GETLK, &lock) == 0 && lock.l_type != F_UNLCK;
    ::close(fd);
    return held;
#endif
}

}  // namespace

bool pending_write(const std::string& path, std::string& reason) {
    // SQLite's test: a journal that is not empty and does not start with a
    // zero byte, beside a database that is not empty and has no writer.
    const std::string journal = path + "-journal";
    FILE* j = std::fopen(journal.c_str(), "rb");
    if (j == nullptr) return false;
    int first = std::fgetc(j);
    std::fclose(j);
    if (first == EOF || first == 0) return false;
    FILE* d = std::fopen(path.c_str(), "rb");
    if (d == nullptr) return false;
    bool empty = std::fgetc(d) == EOF;
    std::fclose(d);
    if (empty || writer_active(path)) return false;
    reason = "cannot read (an unfinished write is pending: the rollback journal " + journal +
             " holds the old contents of a write that was never completed; opening the database once with "
             "write access rolls it back)";
    return true;
}

bool parse_create_table(const std::string& sql, TableLayout& layout, std::string& reason) {
    Statement st;
    if (!parse_statement(sql, st, reason)) return false;
    if (st.kind != Statement::Table) {
        reason = "not a CREATE TABLE statement";
        return false;
    }
    layout = std::move(st.layout);
    return true;
}

bool Database::open(const std::string& path, std::string& reason) {
    if (pending_write(path, reason)) return false;
    std::vector<uint8_t> image, wal;
    if (!read_whole_file(path, image, reason)) return false;
    // SQLite reads the log of any database that is not empty, whatever
    // its header says.
    if (!image.empty()) {
        if (!read_whole_file(path + "-wal", wal, reason, true)) return false;
        if (!apply_wal(wal, image, path + "-wal", reason)) return false;
    }
    return open_image(std::move(image), reason);
}

bool Database::open_image(std::vector<uint8_t> image, std::string& reason) {
    image_ = std::move(image);
    schema_.clear();
    layouts_.clear();
    application_id_ = 0;
    user_version_ = 0;
    page_count_ = 0;
    // An empty file is an empty database.
    if (image_.empty()) return true;
    return read_header(reason) && read_schema(reason);
}

bool Database::read_header(std::string& reason) {
    static constexpr char kMagic[] = "SQLite format 3";  // with its NUL: 16 bytes
    const uint8_t* h = image_.data();
    if (image_.size() < kHeaderSize || std::memcmp(h, kMagic, 16) != 0) {
        reason = "not an SQLite database file";
        return false;
    }
    uint32_t size = be16(h + 16);
    if (size == 1) size = 65536;
    uint32_t reserved = h[20];
    bool pow2 = size >= 512 && size <= 65536 && (size & (size - 1)) == 0;
    // Read version above 2, odd payload fractions or a usable size below 480
    // make a file that SQLite itself refuses.
    if (!pow2 || h[19] > 2 || h[21] != 64 || h[22] != 32 || h[23] != 32 || size - reserved < 480) {
        reason = "not an SQLite database file";
        return false;
    }
    page_size_ = size;
    usable_ = size - reserved;
    uint64_t file_pages = image_.size() / page_size_;
    uint32_t header_pages = be32(h + 28);
    // The page count in the header holds when the change counter agrees.
    uint64_t pages = header_pages != 0 && be32(h + 24) == be32(h + 92) ? header_pages : file_pages;
    if (pages > file_pages || pages == 0) {
        reason = damaged("file truncated (" + std::to_string(pages) + " pages, the file holds " +
                         std::to_string(file_pages) + ")");
        return false;
    }
    uint32_t encoding = be32(h + 56);
    if (encoding != 1 && encoding != 0) {
        reason = not_supported(encoding == 2 || encoding == 3 ? "text encoding UTF-16; only UTF-8 is supported"
                                                              : "text encoding " + std::to_string(encoding));
        return false;
    }
    uint32_t schema_format = h[47];  // SQLite keeps the low byte only
    if (schema_format > 4) {
        reason = not_supported("schema format number " + std::to_string(schema_format));
        return false;
    }
    page_count_ = static_cast<uint32_t>(pages);
    user_version_ = static_cast<int32_t>(be32(h + 60));
    application_id_ = be32(h + 68);
    return true;
}

bool Database::read_schema(std::string& reason) {
    Walker walker(image_, page_size_, usable_, page_count_, reason);
    walker.pointer_map_ = be32(image_.data() + 52) != 0;
    Value f[5];
    size_t count = 0;
    bool bad = false;
    bool ok = walker.walk(1, true, [&](int64_t, const Payload& payload) {
        if (!decode_record(payload, nullptr, f, 5, count) || count < 5 || f[0].type != Type::Text || f[1].type != Type::Text ||
            f[2].type != Type::Text || f[3].type != Type::Integer ||
            (f[4].type != Type::Text && f[4].type != Type::Null)) {
            bad = true;
            return false;
        }
        auto text = [](const Value& v) { return std::string(reinterpret_cast<const char*>(v.data), v.size); };
        schema_.push_back({text(f[0]), text(f[1]), text(f[2]), f[3].integer, f[4].type == Type::Null ? "" : text(f[4])});
        return true;
    });
    if (bad) reason = damaged("bad schema record");
    return ok && check_schema(reason);
}

// The schema as SQLite reads it: every statement parses, names what its row
// says, and each name and root page is used once.
bool Database::check_schema(std::string& reason) {
    layouts_.assign(schema_.size(), TableLayout{});
    std::vector<Statement> parsed(schema_.size());
    std::unordered_map<std::string, size_t> by_name;  // upper-case name: entry
    std::unordered_set<int64_t> roots;
    for (size_t i = 0; i < schema_.size(); ++i) {
        const SchemaEntry& e = schema_[i];
        const std::string what = "schema entry '" + e.name + "'";
        auto find_table = [&](const std::string& name) -> int {
            auto it = by_name.find(upper(name));
            if (it == by_name.end() || parsed[it->second].kind != Statement::Table) return -1;
            return static_cast<int>(it->second);
        };
        if (!by_name.emplace(upper(e.name), i).second) {
            reason = damaged("two schema entries named '" + e.name + "'");
            return false;
        }
        bool has_root = true;
        if (e.sql.empty()) {
            // The index of a primary key that is not the rowid: SQLite writes
            // no statement for it.
            int t = find_table(e.tbl_name);
            if (!equal_nocase(e.type, "index") || t < 0 || !layouts_[static_cast<size_t>(t)].key_index ||
                !equal_nocase(e.name, "sqlite_autoindex_" + schema_[static_cast<size_t>(t)].name + "_1")) {
                reason = damaged(what + " has no statement");
                return false;
            }
            parsed[i].kind = Statement::Index;
            layouts_[static_cast<size_t>(t)].key_index = false;  // found
        } else {
            // SQLite runs a statement only when its first two letters are "cr".
            std::string why;
            if (e.sql.size() < 2 || (e.sql[0] | 0x20) != 'c' || (e.sql[1] | 0x20) != 'r') {
                reason = damaged(what + " holds no CREATE statement");
                return false;
            }
            if (!parse_statement(e.sql, parsed[i], why)) {
                reason = not_supported(what + ": " + why);
                return false;
            }
            Statement& st = parsed[i];
            static constexpr const char* kTypes[] = {"table", "index", "view", "trigger"};
            bool on_table = st.kind == Statement::Index || st.kind == Statement::Trigger;
            if (!equal_nocase(e.type, kTypes[st.kind]) || !equal_nocase(e.name, st.name) ||
                !equal_nocase(e.tbl_name, on_table ? st.table : st.name)) {
                reason = damaged(what + " does not match its statement");
                return false;
            }
            if (st.kind == Statement::Table) {
                if (e.name.size() >= 7 && equal_nocase(e.name.substr(0, 7), "sqlite_") &&
                    !equal_nocase(e.name, "sqlite_sequence") && !equal_nocase(e.name, "sqlite_stat1") &&
                    !equal_nocase(e.name, "sqlite_stat4")) {
                    reason = not_supported("table " + e.name);
                    return false;
                }
                layouts_[i] = std::move(st.layout);
            } else if (on_table) {
                int t = find_table(st.table);
                if (t < 0 || equal_nocase(st.table.substr(0, 7), "sqlite_")) {
                    reason = damaged(what + " is on no table of the schema");
                    return false;
                }
                has_root = st.kind == Statement::Index;
                for (const std::string& c : st.columns) {
                    bool found = false;
                    for (const auto& col : layouts_[static_cast<size_t>(t)].columns) found = found || equal_nocase(col.name, c);
                    if (!found) {
                        reason = damaged(what + " indexes no column " + c);
                        return false;
                    }
                }
            } else {
                has_root = false;
            }
        }
        if (!has_root) {
            if (e.rootpage != 0) {
                reason = damaged(what + " has a root page");
                return false;
            }
            continue;
        }
        if (e.rootpage < 2 || e.rootpage > page_count_) {
            reason = damaged(what + " has root page " + std::to_string(e.rootpage));
            return false;
        }
        if (!roots.insert(e.rootpage).second) {
            reason = damaged("root page " + std::to_string(e.rootpage) + " used twice");
            return false;
        }
    }
    for (TableLayout& l : layouts_) l.key_index = false;
    return true;
}

bool Database::layout(const std::string& table, TableLayout& out, std::string& reason) const {
    for (size_t i = 0; i < schema_.size(); ++i) {
        if (schema_[i].type != "table" || schema_[i].name != table) continue;
        out = layouts_[i];
        return true;
    }
    reason = "cannot read (no such table: " + table + ")";
    return false;
}

bool Database::scan(const std::string& table, const std::vector<std::string>& columns, const RowFn& row,
                    std::string& reason) const {
    TableLayout l;
    if (!layout(table, l, reason)) return false;
    int64_t root = 0;
    for (const SchemaEntry& e : schema_) {
        if (e.type == "table" && e.name == table) root = e.rootpage;
    }
    // For each wanted column: its record field, or -2 for the rowid.
    std::vector<int> source;
    std::vector<const TableLayout::Column*> declared;
    for (const std::string& name : columns) {
        int found = -1;
        for (size_t c = 0; c < l.columns.size() && found < 0; ++c) {
            if (l.columns[c].name == name) found = static_cast<int>(c);
        }
        for (size_t c = 0; c < l.columns.size() && found < 0; ++c) {
            if (equal_nocase(l.columns[c].name, name)) found = static_cast<int>(c);
        }
        if (found < 0 || l.columns[static_cast<size_t>(found)].generated) {
            reason = "cannot read (table " + table + ": no stored column " + name + ")";
            return false;
        }
        source.push_back(found == l.rowid_alias ? -2 : l.field_of[static_cast<size_t>(found)]);
        declared.push_back(&l.columns[static_cast<size_t>(found)]);
    }

    Walker walker(image_, page_size_, usable_, page_count_, reason);
    walker.pointer_map_ = be32(image_.data() + 52) != 0;
    // Only the fields up to the last wanted one are decoded, each straight
    // into its place in the row; a column asked for twice is copied.
    size_t keep = 0;
    for (int f : source) {
        if (f >= 0 && static_cast<size_t>(f) + 1 > keep) keep = static_cast<size_t>(f) + 1;
    }
    std::vector<int> slot_of(keep, -1);
    std::vector<std::pair<size_t, size_t>> copies;  // (to, from)
    std::vector<size_t> rowid_slots, real_slots;
    bool unstored = false;
    for (size_t i = 0; i < source.size(); ++i) {
        if (source[i] == -2) {
            rowid_slots.push_back(i);
        } else if (source[i] < 0) {
            unstored = true;
        } else if (slot_of[static_cast<size_t>(source[i])] < 0) {
            slot_of[static_cast<size_t>(source[i])] = static_cast<int>(i);
        } else {
            copies.emplace_back(i, static_cast<size_t>(slot_of[static_cast<size_t>(source[i])]));
        }
        if (declared[i]->real) real_slots.push_back(i);
    }
    std::vector<Value> values(columns.size());
    std::string bad;
    bool stopped = false;
    bool ok = walker.walk(static_cast<uint32_t>(root), !l.without_rowid, [&](int64_t rowid, const Payload& payload) {
        size_t count = 0;
        if (!decode_record(payload, slot_of.data(), values.data(), keep, count)) {
            bad = damaged("bad record in table " + table);
            return false;
        }
        if (count < keep || unstored) {
            for (size_t i = 0; i < source.size(); ++i) {
                if (source[i] == -2 || (source[i] >= 0 && static_cast<size_t>(source[i]) < count)) continue;
                // Fields missing from a short record are NULL.
                if (declared[i]->has_default) {
                    // SQLite gives the column's default, which this reader
                    // does not evaluate.
                    bad = not_supported("table " + table + ": a record without column " + declared[i]->name +
                                        ", which has a default value");
                    return false;
                }
                values[i] = Value{};
            }
        }
        for (size_t i : rowid_slots) values[i] = Value{.type = Type::Integer, .integer = rowid};
        for (auto [to, from] : copies) values[to] = values[from];
        for (size_t i : real_slots) {
            if (values[i].type == Type::Integer) {
                values[i].type = Type::Real;
                values[i].real = static_cast<double>(values[i].integer);
            }
        }
        if (!row(values.data())) {
            stopped = true;
            return false;
        }
        return true;
    });
    if (!bad.empty()) reason = bad;
    if (stopped) reason.clear();
    return ok;
}

}  // namespace cdbio::sqlite_reader
