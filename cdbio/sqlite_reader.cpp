// Read-only access to SQLite database files: the file header, the schema
// table on page 1, table b-trees (rowid tables) and index b-trees (WITHOUT
// ROWID tables), records and overflow chains.
#include "cdbio/sqlite_reader.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <utility>

namespace cdbio::sqlite_reader {

namespace {

constexpr size_t kHeaderSize = 100;
constexpr uint64_t kMaxFileSize = uint64_t{1} << 30;  // files up to 1 GiB
constexpr int kMaxDepth = 20;                        // b-tree levels, as SQLite allows

// Page types.
constexpr uint8_t kIndexInterior = 0x02;
constexpr uint8_t kTableInterior = 0x05;
constexpr uint8_t kIndexLeaf = 0x0A;
constexpr uint8_t kTableLeaf = 0x0D;

uint32_t be16(const uint8_t* p) { return uint32_t{p[0]} << 8 | p[1]; }
uint32_t be32(const uint8_t* p) { return uint32_t{p[0]} << 24 | uint32_t{p[1]} << 16 | uint32_t{p[2]} << 8 | p[3]; }

std::string malformed(const std::string& what) { return "cannot read (malformed database: " + what + ")"; }

// Reads a varint from [p, end). Returns the number of bytes used, 0 when the
// varint runs past end.
size_t get_varint(const uint8_t* p, const uint8_t* end, uint64_t& v) {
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
    using CellFn = std::function<bool(int64_t rowid, const Payload& payload)>;

    Walker(const std::vector<uint8_t>& image, uint32_t page_size, uint32_t usable, uint32_t page_count,
           std::string& reason)
        : image_(image), page_size_(page_size), usable_(usable), page_count_(page_count), reason_(reason),
          used_(size_t{page_count} + 1, 0) {}

    // Walks the tree at root; table trees carry rowids and records in their
    // leaves, index trees keys (records) in all their pages. A false result
    // of fn stops the walk (with an empty reason).
    bool walk(uint32_t root, bool table, const CellFn& fn) { return page(root, table, 0, fn); }

private:
    bool fail(const std::string& what) {
        reason_ = malformed(what);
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

    bool page(uint32_t number, bool table, int depth, const CellFn& fn) {
        if (depth > kMaxDepth) return fail("b-tree too deep");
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
        if (array_end > usable_) return fail("page " + std::to_string(number) + ": too many cells");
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
            next = be32(p);
        }
        out.data = buffer_.data();
        out.size = buffer_.size();
        return true;
    }

    const std::vector<uint8_t>& image_;
    uint32_t page_size_;
    uint32_t usable_;
    uint32_t page_count_;
    std::string& reason_;
    std::vector<uint8_t> used_;
    std::vector<uint8_t> buffer_;
};

// ---------------------------------------------------------------- records

// Decodes the fields of a record. Returns false when the record's header or
// its fields run outside the payload.
bool decode_record(const Payload& payload, std::vector<Value>& fields) {
    fields.clear();
    const uint8_t* p = payload.data;
    const uint8_t* end = p + payload.size;
    uint64_t header = 0;
    size_t n = get_varint(p, end, header);
    if (n == 0 || header < n || header > payload.size) return false;
    const uint8_t* types = p + n;
    const uint8_t* types_end = p + header;
    const uint8_t* body = types_end;
    while (types < types_end) {
        uint64_t st = 0;
        n = get_varint(types, types_end, st);
        if (n == 0) return false;
        types += n;
        Value v;
        uint64_t len = 0;
        switch (st) {
            case 0: v.type = Type::Null; break;
            case 1: len = 1; break;
            case 2: len = 2; break;
            case 3: len = 3; break;
            case 4: len = 4; break;
            case 5: len = 6; break;
            case 6: len = 8; break;
            case 7: len = 8; break;
            case 8: v.type = Type::Integer, v.integer = 0; break;
            case 9: v.type = Type::Integer, v.integer = 1; break;
            case 10:
            case 11: return false;
            default: len = (st - 12) / 2; break;
        }
        if (static_cast<uint64_t>(end - body) < len) return false;
        if (st >= 1 && st <= 6) {
            // Big-endian two's complement, sign-extended from the first byte.
            uint64_t x = (body[0] & 0x80) ? ~uint64_t{0} : 0;
            for (uint64_t i = 0; i < len; ++i) x = (x << 8) | body[i];
            v.type = Type::Integer;
            v.integer = static_cast<int64_t>(x);
        } else if (st == 7) {
            uint64_t x = 0;
            for (int i = 0; i < 8; ++i) x = (x << 8) | body[i];
            v.type = Type::Real;
            std::memcpy(&v.real, &x, sizeof x);
        } else if (st >= 12) {
            v.type = (st & 1) ? Type::Text : Type::Blob;
            v.data = body;
            v.size = static_cast<size_t>(len);
        }
        body += len;
        fields.push_back(v);
    }
    return true;
}

// ---------------------------------------------------------------- SQL

struct Token {
    enum Kind { End, Word, Quoted, Punct } kind = End;
    std::string text;  // a word as written, a quoted name dequoted, a punctuation character
};

// Splits SQL text into words, quoted names or strings, and punctuation;
// comments and blanks are dropped.
class Lexer {
public:
    explicit Lexer(const std::string& s) : s_(s) {}

    bool next(Token& t, std::string& reason) {
        skip_space();
        t = Token{};
        if (i_ >= s_.size()) return true;
        unsigned char c = static_cast<unsigned char>(s_[i_]);
        if (c == '"' || c == '\'' || c == '`' || c == '[') {
            char close = c == '[' ? ']' : static_cast<char>(c);
            ++i_;
            t.kind = Token::Quoted;
            for (;;) {
                if (i_ >= s_.size()) {
                    reason = "unterminated quoted name";
                    return false;
                }
                char d = s_[i_++];
                if (d == close) {
                    if (close != ']' && i_ < s_.size() && s_[i_] == close) {
                        t.text += d;  // doubled quote
                        ++i_;
                        continue;
                    }
                    break;
                }
                t.text += d;
            }
            return true;
        }
        if (is_word(c)) {
            t.kind = Token::Word;
            while (i_ < s_.size() && is_word(static_cast<unsigned char>(s_[i_]))) t.text += s_[i_++];
            return true;
        }
        t.kind = Token::Punct;
        t.text = std::string(1, s_[i_++]);
        return true;
    }

private:
    static bool is_word(unsigned char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' ||
               c == '$' || c >= 0x80;
    }

    void skip_space() {
        while (i_ < s_.size()) {
            char c = s_[i_];
            if (c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v') {
                ++i_;
            } else if (c == '-' && i_ + 1 < s_.size() && s_[i_ + 1] == '-') {
                while (i_ < s_.size() && s_[i_] != '\n') ++i_;
            } else if (c == '/' && i_ + 1 < s_.size() && s_[i_ + 1] == '*') {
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
bool is_punct(const Token& t, char c) { return t.kind == Token::Punct && t.text[0] == c; }
bool is_name(const Token& t) { return t.kind == Token::Word || t.kind == Token::Quoted; }

// Words that begin a column constraint, ending the column's type.
bool starts_constraint(const Token& t) {
    static constexpr const char* kWords[] = {"CONSTRAINT", "PRIMARY",    "NOT",       "NULL", "UNIQUE", "CHECK",
                                             "DEFAULT",    "COLLATE",    "REFERENCES", "GENERATED", "AS"};
    for (const char* w : kWords) {
        if (is_word(t, w)) return true;
    }
    return false;
}

// Words that begin a table constraint in the column list.
bool starts_table_constraint(const Token& t) {
    static constexpr const char* kWords[] = {"CONSTRAINT", "PRIMARY", "UNIQUE", "CHECK", "FOREIGN"};
    for (const char* w : kWords) {
        if (is_word(t, w)) return true;
    }
    return false;
}

std::string upper(std::string s) {
    for (char& c : s) {
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
    }
    return s;
}

// A CREATE TABLE statement as a token list with a cursor.
class Parser {
public:
    Parser(const std::string& sql, std::string& reason) : reason_(reason) {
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

    bool parse(TableLayout& out) {
        if (!ok_) return false;
        // CREATE [TEMP|TEMPORARY] TABLE [IF NOT EXISTS] [schema.]name (
        if (!is_word(take(), "CREATE")) return fail("not a CREATE TABLE statement");
        if (is_word(peek(), "TEMP") || is_word(peek(), "TEMPORARY")) take();
        if (is_word(peek(), "VIRTUAL")) return fail("virtual tables are not supported");
        if (!is_word(take(), "TABLE")) return fail("not a CREATE TABLE statement");
        if (is_word(peek(), "IF")) {
            take();
            if (!is_word(take(), "NOT") || !is_word(take(), "EXISTS")) return fail("bad IF NOT EXISTS");
        }
        if (!is_name(take())) return fail("no table name");
        if (is_punct(peek(), '.')) {
            take();
            if (!is_name(take())) return fail("no table name");
        }
        if (!is_punct(take(), '(')) return fail("no column list");

        std::vector<std::string> pk_names;  // table constraint PRIMARY KEY (...)
        bool pk_desc_column = false;        // column constraint PRIMARY KEY DESC
        int pk_columns = 0;                 // columns with a PRIMARY KEY constraint
        bool in_constraints = false;
        for (;;) {
            if (peek().kind == Token::End) return fail("unterminated column list");
            if (!in_constraints && starts_table_constraint(peek())) in_constraints = true;
            if (in_constraints) {
                if (!table_constraint(pk_names)) return false;
            } else {
                TableLayout::Column col;
                bool desc = false;
                if (!column(col, desc)) return false;
                if (col.primary) {
                    ++pk_columns;
                    pk_desc_column = desc;
                    pk_names.push_back(col.name);
                }
                out.columns.push_back(std::move(col));
            }
            Token t = take();
            if (is_punct(t, ')')) break;
            if (!is_punct(t, ',')) return fail("unexpected '" + t.text + "' in the column list");
        }
        if (out.columns.empty()) return fail("no columns");
        // Options after the list: WITHOUT ROWID, STRICT, separated by commas.
        while (peek().kind != Token::End && !is_punct(peek(), ';')) {
            Token t = take();
            if (is_word(t, "WITHOUT")) {
                if (!is_word(take(), "ROWID")) return fail("bad WITHOUT ROWID");
                out.without_rowid = true;
            } else if (!is_word(t, "STRICT") && !is_punct(t, ',')) {
                return fail("unexpected '" + t.text + "' after the column list");
            }
        }

        // The primary key's columns, in key order, each once.
        std::vector<int> pk;
        for (const std::string& name : pk_names) {
            int c = find(out, name);
            if (c < 0) return fail("primary key column " + name + " not declared");
            bool seen = false;
            for (int k : pk) seen = seen || k == c;
            if (!seen) pk.push_back(c);
        }
        if (pk_columns > 1 || (pk_columns == 1 && pk_names.size() > 1)) return fail("more than one primary key");
        for (int c : pk) out.columns[static_cast<size_t>(c)].primary = true;

        out.field_of.assign(out.columns.size(), -1);
        int field = 0;
        if (out.without_rowid) {
            if (pk.empty()) return fail("WITHOUT ROWID table without a primary key");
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
                !(pk_columns == 1 && pk_desc_column)) {
                out.rowid_alias = pk[0];
            }
        }
        return true;
    }

private:
    bool fail(const std::string& what) {
        reason_ = what;
        return false;
    }

    const Token& peek() const { return tokens_[pos_]; }
    Token take() {
        Token t = tokens_[pos_];
        if (pos_ + 1 < tokens_.size()) ++pos_;
        return t;
    }

    static int find(const TableLayout& l, const std::string& name) {
        for (size_t c = 0; c < l.columns.size(); ++c) {
            if (equal_nocase(l.columns[c].name, name)) return static_cast<int>(c);
        }
        return -1;
    }

    // Skips a parenthesised group; the cursor is on its '('.
    bool skip_group() {
        int depth = 0;
        do {
            Token t = take();
            if (t.kind == Token::End) return fail("unbalanced parentheses");
            if (is_punct(t, '(')) ++depth;
            if (is_punct(t, ')')) --depth;
        } while (depth > 0);
        return true;
    }

    // Skips to the ',' or ')' that ends the current list element.
    bool skip_element() {
        while (!is_punct(peek(), ',') && !is_punct(peek(), ')')) {
            if (peek().kind == Token::End) return fail("unterminated column list");
            if (is_punct(peek(), '(')) {
                if (!skip_group()) return false;
            } else {
                take();
            }
        }
        return true;
    }

    // name [type words [(args)]] [constraints...]
    bool column(TableLayout::Column& col, bool& pk_desc) {
        Token name = take();
        if (!is_name(name)) return fail("bad column name '" + name.text + "'");
        col.name = name.text;
        std::string type;
        while (is_name(peek()) && !starts_constraint(peek())) {
            if (!type.empty()) type += ' ';
            type += upper(take().text);
        }
        if (is_punct(peek(), '(')) {
            type += '(';
            take();
            int depth = 1;
            while (depth > 0) {
                Token t = take();
                if (t.kind == Token::End) return fail("unbalanced parentheses");
                if (is_punct(t, '(')) ++depth;
                if (is_punct(t, ')')) --depth;
                if (depth > 0) type += t.text;
            }
            type += ')';
        }
        col.type = type;
        while (!is_punct(peek(), ',') && !is_punct(peek(), ')')) {
            Token t = peek();
            if (t.kind == Token::End) return fail("unterminated column list");
            if (is_punct(t, '(')) {
                if (!skip_group()) return false;
                continue;
            }
            take();
            if (is_word(t, "CONSTRAINT")) {
                take();  // the constraint's name
            } else if (is_word(t, "PRIMARY")) {
                if (!is_word(take(), "KEY")) return fail("bad PRIMARY KEY");
                col.primary = true;
                if (is_word(peek(), "DESC")) pk_desc = true;
            } else if (is_word(t, "GENERATED") || is_word(t, "AS")) {
                col.generated = true;
                col.stored = false;  // VIRTUAL unless STORED follows
            } else if (is_word(t, "STORED") && col.generated) {
                col.stored = true;
            }
        }
        return true;
    }

    // A table constraint; only PRIMARY KEY (...) matters here.
    bool table_constraint(std::vector<std::string>& pk_names) {
        if (is_word(peek(), "CONSTRAINT")) {
            take();
            take();
        }
        if (!is_word(peek(), "PRIMARY")) return skip_element();
        take();
        if (!is_word(take(), "KEY")) return fail("bad PRIMARY KEY");
        if (!pk_names.empty()) return fail("more than one primary key");
        if (!is_punct(take(), '(')) return fail("bad PRIMARY KEY");
        for (;;) {
            Token name = take();
            if (!is_name(name)) return fail("bad PRIMARY KEY column");
            pk_names.push_back(name.text);
            // COLLATE x, ASC, DESC
            while (!is_punct(peek(), ',') && !is_punct(peek(), ')')) {
                if (peek().kind == Token::End) return fail("unterminated PRIMARY KEY");
                take();
            }
            if (is_punct(take(), ')')) break;
        }
        if (pk_names.empty()) return fail("empty PRIMARY KEY");
        return skip_element();  // ON CONFLICT ...
    }

    std::string& reason_;
    std::vector<Token> tokens_;
    size_t pos_ = 0;
    bool ok_ = true;
};

bool read_whole_file(const std::string& path, std::vector<uint8_t>& out, std::string& reason) {
    FILE* f = std::fopen(path.c_str(), "rb");
    if (f == nullptr) {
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

// True when the file at path exists and is not empty.
bool nonempty_file(const std::string& path) {
    FILE* f = std::fopen(path.c_str(), "rb");
    if (f == nullptr) return false;
    bool any = std::fgetc(f) != EOF;
    std::fclose(f);
    return any;
}

}  // namespace

bool parse_create_table(const std::string& sql, TableLayout& layout, std::string& reason) {
    TableLayout out;
    Parser parser(sql, reason);
    if (!parser.parse(out)) return false;
    layout = std::move(out);
    return true;
}

bool Database::open(const std::string& path, std::string& reason) {
    std::vector<uint8_t> image;
    if (!read_whole_file(path, image, reason)) return false;
    // In WAL mode, committed changes may still sit in the log, which this
    // reader does not apply (a new database may even be all in the log).
    bool wal_mode = image.empty() || (image.size() >= kHeaderSize && (image[18] == 2 || image[19] == 2));
    if (wal_mode && nonempty_file(path + "-wal")) {
        reason = "cannot read (the database has changes in its write-ahead log " + path +
                 "-wal, which this reader does not apply; checkpoint it first)";
        return false;
    }
    return open_image(std::move(image), reason);
}

bool Database::open_image(std::vector<uint8_t> image, std::string& reason) {
    image_ = std::move(image);
    schema_.clear();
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
    uint32_t encoding = be32(h + 56);
    if (encoding != 1 && encoding != 0) {
        reason = encoding == 2 || encoding == 3 ? "cannot read (text encoding UTF-16; only UTF-8 is supported)"
                                                : malformed("text encoding " + std::to_string(encoding));
        return false;
    }
    uint64_t file_pages = image_.size() / page_size_;
    uint32_t header_pages = be32(h + 28);
    // The page count in the header holds when the change counter agrees.
    uint64_t pages = header_pages != 0 && be32(h + 24) == be32(h + 92) ? header_pages : file_pages;
    if (pages > file_pages || pages == 0) {
        reason = malformed("file truncated (" + std::to_string(pages) + " pages, the file holds " +
                           std::to_string(file_pages) + ")");
        return false;
    }
    page_count_ = static_cast<uint32_t>(pages);
    user_version_ = static_cast<int32_t>(be32(h + 60));
    application_id_ = be32(h + 68);
    return true;
}

bool Database::read_schema(std::string& reason) {
    Walker walker(image_, page_size_, usable_, page_count_, reason);
    std::vector<Value> f;
    bool bad = false;
    bool ok = walker.walk(1, true, [&](int64_t, const Payload& payload) {
        if (!decode_record(payload, f) || f.size() < 5 || f[0].type != Type::Text || f[1].type != Type::Text ||
            f[2].type != Type::Text || f[3].type != Type::Integer ||
            (f[4].type != Type::Text && f[4].type != Type::Null)) {
            bad = true;
            return false;
        }
        auto text = [](const Value& v) { return std::string(reinterpret_cast<const char*>(v.data), v.size); };
        schema_.push_back({text(f[0]), text(f[1]), text(f[2]), f[3].integer, f[4].type == Type::Null ? "" : text(f[4])});
        return true;
    });
    if (bad) reason = malformed("bad schema record");
    return ok;
}

bool Database::layout(const std::string& table, TableLayout& out, std::string& reason) const {
    for (const SchemaEntry& e : schema_) {
        if (e.type != "table" || e.name != table) continue;
        std::string why;
        if (!parse_create_table(e.sql, out, why)) {
            reason = "cannot read (table " + table + ": " + why + ")";
            return false;
        }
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
    if (root < 1 || root > page_count_) {
        reason = malformed("table " + table + " has root page " + std::to_string(root));
        return false;
    }
    // For each wanted column: its record field, or -2 for the rowid.
    std::vector<int> source;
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
    }

    Walker walker(image_, page_size_, usable_, page_count_, reason);
    std::vector<Value> fields;
    std::vector<Value> values(columns.size());
    bool bad = false;
    bool stopped = false;
    bool ok = walker.walk(static_cast<uint32_t>(root), !l.without_rowid, [&](int64_t rowid, const Payload& payload) {
        if (!decode_record(payload, fields)) {
            bad = true;
            return false;
        }
        for (size_t i = 0; i < source.size(); ++i) {
            Value v;  // fields missing from a short record are NULL
            if (source[i] == -2) {
                v.type = Type::Integer;
                v.integer = rowid;
            } else if (static_cast<size_t>(source[i]) < fields.size()) {
                v = fields[static_cast<size_t>(source[i])];
            }
            values[i] = v;
        }
        if (!row(values.data())) {
            stopped = true;
            return false;
        }
        return true;
    });
    if (bad) reason = malformed("bad record in table " + table);
    if (stopped) reason.clear();
    return ok;
}

}  // namespace cdbio::sqlite_reader
