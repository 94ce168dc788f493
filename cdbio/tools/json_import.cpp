// The JSON form's import, with checks that name the line and the field of
// a fault.
#include <algorithm>
#include <cctype>
#include <cstdio>
#include <iterator>
#include <map>
#include <new>
#include <optional>
#include <nlohmann/json.hpp>
#include <set>
#include <vector>

#include "cdbio/tools/json_form.h"
#include "cdbio/tools/json_records.h"
#include "cdbio/tools/utf8.h"

namespace cdbio {

namespace {

using json = nlohmann::json;
using namespace json_records;

struct Fault {
    std::string path;
    std::string message;
};

[[noreturn]] void fault(const std::string& path, const std::string& message) { throw Fault{path, message}; }

// A key or path of the document in a message: one of more than
// kMaxShownKey characters as its beginning, "..." and its end, as the tool
// shows long names, so that a huge key gives a message of one short line.
constexpr size_t kMaxShownKey = 240;

std::string cut(const std::string& text) {
    std::vector<size_t> starts;  // of the characters
    for (size_t i = 0; i < text.size(); ++i) {
        if ((static_cast<unsigned char>(text[i]) & 0xC0) != 0x80) starts.push_back(i);
    }
    if (starts.size() <= kMaxShownKey) return text;
    const size_t keep = (kMaxShownKey - 3) / 2;
    return text.substr(0, starts[keep]) + "..." + text.substr(starts[starts.size() - keep]);
}

std::string unknown_field(const std::string& key) { return "unknown field \"" + cut(key) + "\""; }

const char* type_text(const json& v) {
    switch (v.type()) {
        case json::value_t::null: return "null";
        case json::value_t::boolean: return "a boolean";
        case json::value_t::string: return "a string";
        case json::value_t::array: return "an array";
        case json::value_t::object: return "an object";
        case json::value_t::number_float: return "a real number";
        default: return "an integer";
    }
}

int64_t integer(const json& v, const std::string& path, int64_t lo, int64_t hi) {
    if (!v.is_number_integer()) fault(path, std::string("expected an integer, found ") + type_text(v));
    if (v.is_number_unsigned() && v.get<uint64_t>() > static_cast<uint64_t>(INT64_MAX)) {
        fault(path, "value " + v.dump() + " out of range (" + std::to_string(lo) + ".." + std::to_string(hi) + ")");
    }
    int64_t x = v.get<int64_t>();
    if (x < lo || x > hi) {
        fault(path,
              "value " + std::to_string(x) + " out of range (" + std::to_string(lo) + ".." + std::to_string(hi) + ")");
    }
    return x;
}

const std::string& text(const json& v, const std::string& path) {
    if (!v.is_string()) fault(path, std::string("expected a string, found ") + type_text(v));
    return v.get_ref<const std::string&>();
}

const json* member(const json& obj, const char* name) {
    auto it = obj.find(name);
    return it == obj.end() ? nullptr : &*it;
}

const json& required(const json& obj, const char* name, const std::string& path) {
    const json* v = member(obj, name);
    if (!v) fault(path, std::string("missing field \"") + name + "\"");
    return *v;
}

void only_fields(const json& obj, const std::string& path, std::initializer_list<const char*> allowed) {
    for (auto it = obj.begin(); it != obj.end(); ++it) {
        bool ok = std::any_of(allowed.begin(), allowed.end(), [&](const char* a) { return it.key() == a; });
        if (!ok) fault(path + "." + it.key(), unknown_field(it.key()));
    }
}

const json& object(const json& v, const std::string& path) {
    if (!v.is_object()) fault(path, std::string("expected an object, found ") + type_text(v));
    return v;
}

const json& array(const json& v, const std::string& path) {
    if (!v.is_array()) fault(path, std::string("expected an array, found ") + type_text(v));
    return v;
}

std::string key_text(uint16_t item, uint16_t i1, uint16_t i2) {
    auto idx = [](uint16_t v) { return v == kNone ? std::string("none") : std::to_string(v); };
    return "item " + std::to_string(item) + ", index1 " + idx(i1) + ", index2 " + idx(i2);
}

int dial_code(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    switch (c) {
        case 'A':
        case 'a': return 10;
        case '*':
        case 'B':
        case 'b': return 11;
        case '#':
        case 'C':
        case 'c': return 12;
        case 'D':
        case 'd': return 13;
        case 'E':
        case 'e': return 14;
        default: return -1;
    }
}

std::optional<size_t> size_field(const json& obj, const std::string& path) {
    const json* s = member(obj, "size");
    if (!s) return std::nullopt;
    return static_cast<size_t>(integer(*s, path + ".size", 0, 32767));
}

// The bytes of the records read so far, bounded as the database built of
// them is: a few bytes of JSON may ask for a record of 64 KiB ("size").
class RecordBytes {
public:
    void add(size_t n, const std::string& path) {
        total_ += n;
        if (total_ > kMaxImageSize) {
            fault(path, "the records so far make a database larger than " + std::to_string(kMaxImageSize >> 30) +
                            " GiB, the largest a database may be");
        }
    }

private:
    uint64_t total_ = 0;
};

// A name record read before the character set is known.
struct PendingName {
    DbBuilder::Key key;
    std::string utf8;
    std::optional<size_t> size;
    std::optional<int> count;
    std::string path;  // of the record
};

void read_record(const json& v, const std::string& path, DbBuilder& out, std::map<DbBuilder::Key, std::string>& seen,
                 std::vector<PendingName>& names, RecordBytes& bytes) {
    object(v, path);
    only_fields(
        v, path,
        {"item", "index1", "index2", "count", "words", "bytes", "dial", "name", "date", "time", "size", "word0"});
    auto item = static_cast<uint16_t>(integer(required(v, "item", path), path + ".item", 0, 65535));
    auto index = [&](const char* name) {
        const json* x = member(v, name);
        return x ? static_cast<uint16_t>(integer(*x, path + "." + name, 0, 65535)) : kNone;
    };
    uint16_t i1 = index("index1"), i2 = index("index2");

    const char* forms[] = {"words", "bytes", "dial", "name", "date", "time"};
    const char* form = nullptr;
    for (const char* f : forms) {
        if (!member(v, f)) continue;
        if (form)
            fault(path + "." + f,
                  std::string("a record takes one of words, bytes, dial, name, date, time; found both \"") + form +
                      "\" and \"" + f + "\"");
        form = f;
    }
    if (!form) fault(path, "missing the value: one of the fields words, bytes, dial, name, date, time");
    std::string fpath = path + "." + form;
    const json& value = *member(v, form);
    std::string f = form;
    if (member(v, "size") && f != "dial" && f != "name")
        fault(path + ".size", "\"size\" goes only with \"dial\" or \"name\"");
    if (member(v, "word0") && f != "time") fault(path + ".word0", "\"word0\" goes only with \"time\"");

    // A record's size in words, where given, is counted before its words
    // are made; other records' bytes once they are.
    const std::optional<size_t> declared = f == "dial" || f == "name" ? size_field(v, path) : std::nullopt;
    if (declared) bytes.add(2 * *declared, path);
    Bytes data;
    std::string why;
    std::optional<PendingName> name;
    if (f == "words") {
        // Compacted by the parse (TreeBuilder::compact) when every word is valid.
        if (value.is_binary()) {
            data.assign(value.get_binary().begin(), value.get_binary().end());
        }
        if (!value.is_binary()) array(value, fpath);
        for (size_t i = 0; !value.is_binary() && i < value.size(); ++i) {
            push_word(data, static_cast<uint16_t>(integer(value[i], fpath + "[" + std::to_string(i) + "]", 0, 65535)));
        }
    } else if (f == "bytes") {
        const std::string& s = text(value, fpath);
        std::string hex;
        for (char c : s) {
            if (c == ' ') continue;
            if (!std::isxdigit(static_cast<unsigned char>(c)))
                fault(fpath, std::string("'") + c + "' is not a hexadecimal digit");
            hex += c;
        }
        if (hex.size() % 2) fault(fpath, "an odd number of hexadecimal digits");
        for (size_t i = 0; i < hex.size(); i += 2)
            data.push_back(static_cast<uint8_t>(std::stoi(hex.substr(i, 2), nullptr, 16)));
    } else if (f == "dial") {
        std::vector<uint8_t> codes;
        for (char c : text(value, fpath)) {
            int code = dial_code(c);
            if (code < 0) fault(fpath, std::string("'") + c + "' is not a dial character (0-9 * # A D E)");
            codes.push_back(static_cast<uint8_t>(code));
        }
        auto enc = encode_dial(codes, declared, why);
        if (!enc) fault(path + ".size", why);
        data = *enc;
    } else if (f == "name") {
        // Stored once the character set of the database's language is known.
        name = PendingName{{}, text(value, fpath), declared, std::nullopt, path};
    } else {
        bool date = f == "date";
        auto t = parse_triple(text(value, fpath), date ? '.' : ':');
        if (!t) fault(fpath, date ? "expected a date \"dd.mm.yy\"" : "expected a time \"hh:mm:ss\"");
        if (!date) {
            const json* w0 = member(v, "word0");
            push_word(data, w0 ? static_cast<uint16_t>(integer(*w0, path + ".word0", 0, 65535)) : 0);
        }
        for (uint16_t x : *t) push_word(data, x);
    }

    const json* c = member(v, "count");
    std::optional<int> count;
    if (c) count = static_cast<int>(integer(*c, path + ".count", 1, 255));

    DbBuilder::Key key{item, i1, i2};
    auto [it, added] = seen.emplace(key, path);
    if (!added) fault(path, "a second record for " + key_text(item, i1, i2) + " (the first is " + it->second + ")");
    if (name) {
        name->key = key;
        name->count = count;
        names.push_back(std::move(*name));
        return;
    }
    if (!declared) bytes.add(data.size(), path);
    out.records[key] = Record{static_cast<uint8_t>(count.value_or(default_count(data.size()))), std::move(data)};
}

// The names of the records, in the character set of the database's language.
void store_names(const std::vector<PendingName>& names, DbBuilder& out, RecordBytes& total) {
    const langstr::Charset set = database_set(out);
    for (const PendingName& n : names) {
        std::string bytes, why;
        if (!name_in_set(set, n.utf8, bytes, why)) fault(n.path + ".name", why);
        auto enc = encode_name(bytes, n.size, why);
        if (!enc) fault(n.path + ".size", why);
        if (!n.size) total.add(enc->size(), n.path);
        const int count = n.count.value_or(default_count(enc->size()));
        out.records[n.key] = Record{static_cast<uint8_t>(count), std::move(*enc)};
    }
}

void read_document(const json& doc, DbBuilder& out) {
    object(doc, "");
    for (auto it = doc.begin(); it != doc.end(); ++it) {
        static const std::set<std::string> kTop = {"version", "settings", "settings_hex", "records",
                                                   "devices", "port_map", "phy_ports"};
        if (!kTop.count(it.key())) fault(it.key(), unknown_field(it.key()));
    }
    if (const json* v = member(doc, "version")) integer(*v, "version", kVersion, kVersion);

    // Where each name was given, for a second key that gives it again
    // (never its raw bytes, which need not be UTF-8).
    std::map<std::string, std::string> given;
    auto setting = [&](const std::string& name, const json& value, const std::string& path) {
        bool cc = name == "country_code";
        int64_t v = integer(value, path, cc ? INT32_MIN : INT64_MIN, cc ? INT32_MAX : INT64_MAX);
        auto [first, added] = given.emplace(name, path);
        if (!added) fault(path, "the same name as " + cut(first->second));
        out.settings.emplace(name, v);
    };
    if (const json* s = member(doc, "settings")) {
        object(*s, "settings");
        for (auto it = s->begin(); it != s->end(); ++it) setting(it.key(), it.value(), "settings." + it.key());
    }
    // Names that are not UTF-8, as hex digits of their bytes.
    if (const json* s = member(doc, "settings_hex")) {
        object(*s, "settings_hex");
        for (auto it = s->begin(); it != s->end(); ++it) {
            std::string path = "settings_hex." + it.key();
            std::string name;
            for (char c : it.key()) {
                if (hex_digit(c) >= 0) continue;
                const auto u = static_cast<unsigned char>(c);
                char shown[16];
                if (u >= 0x21 && u < 0x7F)
                    std::snprintf(shown, sizeof shown, "'%c'", c);
                else
                    std::snprintf(shown, sizeof shown, "byte 0x%02x", u);
                fault(path, std::string(shown) + " is not a hexadecimal digit (the name's bytes, two digits each)");
            }
            if (it.key().size() % 2) fault(path, "an odd number of hexadecimal digits");
            for (size_t i = 0; i < it.key().size(); i += 2) {
                name += static_cast<char>(hex_digit(it.key()[i]) << 4 | hex_digit(it.key()[i + 1]));
            }
            setting(name, it.value(), path);
        }
    }
    if (const json* r = member(doc, "records")) {
        array(*r, "records");
        std::map<DbBuilder::Key, std::string> seen;
        std::vector<PendingName> names;
        RecordBytes bytes;
        for (size_t i = 0; i < r->size(); ++i)
            read_record((*r)[i], "records[" + std::to_string(i) + "]", out, seen, names, bytes);
        store_names(names, out, bytes);
    }

    // The plain tables: one object per row, every column required.
    struct Column {
        const char* name;
        int64_t hi;
    };
    auto table = [&](const char* name, std::initializer_list<Column> columns, size_t key_columns, auto&& add) {
        const json* t = member(doc, name);
        if (!t) return;
        array(*t, name);
        std::map<std::vector<int64_t>, std::string> seen;
        for (size_t i = 0; i < t->size(); ++i) {
            std::string path = std::string(name) + "[" + std::to_string(i) + "]";
            const json& row = object((*t)[i], path);
            for (auto it = row.begin(); it != row.end(); ++it) {
                bool ok =
                    std::any_of(columns.begin(), columns.end(), [&](const Column& c) { return it.key() == c.name; });
                if (!ok) fault(path + "." + it.key(), unknown_field(it.key()));
            }
            std::vector<int64_t> v;
            for (const Column& c : columns)
                v.push_back(integer(required(row, c.name, path), path + "." + c.name, 0, c.hi));
            std::vector<int64_t> key(v.begin(), v.begin() + static_cast<long>(key_columns));
            auto [it, added] = seen.emplace(key, path);
            if (!added) fault(path, "the same key as " + it->second);
            add(v);
        }
    };
    table("devices", {{"number", 65535}, {"type", 254}}, 1, [&](const std::vector<int64_t>& v) {
        out.devices[static_cast<uint16_t>(v[0])] = static_cast<uint8_t>(v[1]);
    });
    table("port_map", {{"slot", 255}, {"port", 255}, {"sub_port", 255}, {"assigned", 65535}, {"logical", 65535}}, 3,
          [&](const std::vector<int64_t>& v) {
              out.port_maps[{static_cast<uint8_t>(v[0]), static_cast<uint8_t>(v[1]), static_cast<uint8_t>(v[2])}] = {
                  static_cast<uint16_t>(v[3]), static_cast<uint16_t>(v[4])};
          });
    table("phy_ports", {{"slot", 255}, {"position", 255}, {"phy_port", 65535}}, 2, [&](const std::vector<int64_t>& v) {
        out.phy_ports[{static_cast<uint8_t>(v[0]), static_cast<uint8_t>(v[1])}] = static_cast<uint16_t>(v[2]);
    });
}

// ---------------------------------------------------------------------------
// Finding the line of a value: a second, event-driven parse over an input
// that counts lines, following the path of the value being parsed.

struct LineCount {
    size_t newlines = 0;
    size_t chars = 0;   // read on the current line
    size_t line = 1;    // the line of the last non-blank character read
    size_t column = 0;  // and its column, in characters
};

class CountingIterator {
public:
    using iterator_category = std::input_iterator_tag;
    using value_type = char;
    using difference_type = std::ptrdiff_t;
    using pointer = const char*;
    using reference = const char&;

    CountingIterator(const char* p, LineCount* count) : p_(p), count_(count) {}
    const char& operator*() const { return *p_; }
    CountingIterator& operator++() {
        char c = *p_++;
        if (c == '\n') {
            ++count_->newlines;
            count_->chars = 0;
            return *this;
        }
        if ((static_cast<unsigned char>(c) & 0xC0) != 0x80) ++count_->chars;
        if (c != ' ' && c != '\t' && c != '\r') {
            count_->line = count_->newlines + 1;
            count_->column = count_->chars;
        }
        return *this;
    }
    CountingIterator operator++(int) {
        CountingIterator old = *this;
        ++*this;
        return old;
    }
    bool operator==(const CountingIterator& o) const { return p_ == o.p_; }
    bool operator!=(const CountingIterator& o) const { return p_ != o.p_; }

private:
    const char* p_;
    LineCount* count_;
};

// The path of the value being parsed, kept up to date piece by piece so
// that each step costs the length of a key or an index, whatever the depth.
class PathTracker {
public:
    const std::string& path() const { return path_; }

    // A value begins: arrays name the element's index, objects their key.
    void open(bool array) {
        frames_.push_back(Frame{array, 0, path_.size()});
        if (array) index();
    }
    void key(const std::string& k) {
        path_.resize(frames_.back().base);
        if (!path_.empty()) path_ += '.';
        path_ += k;
    }
    void close() {
        path_.resize(frames_.back().base);
        frames_.pop_back();
        next();
    }
    // After a value: the next element of an array; in an object, no key
    // until the next one is read.
    void next() {
        if (frames_.empty()) return;
        Frame& f = frames_.back();
        path_.resize(f.base);
        if (f.array) {
            ++f.index;
            index();
        }
    }

private:
    struct Frame {
        bool array;
        size_t index;
        size_t base;  // the length of the path without this frame's piece
    };
    void index() {
        path_ += '[';
        path_ += std::to_string(frames_.back().index);
        path_ += ']';
    }

    std::vector<Frame> frames_;
    std::string path_;
};

// The reason of a parse error, without the library's prefix and position.
std::string parse_reason(const nlohmann::detail::exception& e) {
    std::string what = e.what();
    // A number too large for a double: "number overflow parsing '1e999'".
    if (e.id == 406) {
        size_t open = what.find('\''), close = what.rfind('\'');
        std::string number = open < close ? what.substr(open + 1, close - open - 1) : std::string("?");
        return "value " + number + " out of range";
    }
    size_t colon = what.find(": ", what.find("parse error"));
    return colon == std::string::npos ? what : what.substr(colon + 2);
}

// The first parse: builds the document and stops at the first fault of the
// text itself (syntax, a number out of any range, a key given twice in an
// object), with its line and path.
class TreeBuilder : public nlohmann::json_sax<json> {
public:
    explicit TreeBuilder(const LineCount& count) : count_(count) {}
    // nlohmann's destruction of a non-empty array or object allocates; when
    // the tree goes because memory ran out, that would end the process. It
    // is taken apart from its leaves instead, which frees without allocating
    // (the tree is at most kMaxDepth deep).
    ~TreeBuilder() override { dismantle(root_); }

    bool null() override { return value(json(nullptr)); }
    bool boolean(bool b) override { return value(json(b)); }
    bool number_integer(number_integer_t v) override { return value(json(v)); }
    bool number_unsigned(number_unsigned_t v) override { return value(json(v)); }
    bool number_float(number_float_t v, const string_t& raw) override {
        // An integer too long for 64 bits is read as a double: out of the
        // range of every field.
        if (raw.find_first_of(".eE") == std::string::npos) return fail("value " + raw + " out of range");
        return value(json(v));
    }
    bool string(string_t& v) override { return value(json(std::move(v))); }
    bool binary(binary_t&) override { return fail("binary values are not JSON"); }
    bool start_object(std::size_t) override { return open(json::object(), false); }
    bool key(string_t& k) override {
        json& node = *nodes_.back();
        if (node.contains(k)) {
            std::string where = path_.path();
            path_.key(k);
            return fail_at(where, "the key \"" + cut(k) + "\" appears twice");
        }
        path_.key(k);
        key_ = std::move(k);
        return true;
    }
    bool end_object() override { return close(); }
    bool start_array(std::size_t) override { return open(json::array(), true); }
    bool end_array() override {
        compact(*nodes_.back());
        return close();
    }
    bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception& e) override {
        return fail(parse_reason(e));
    }

    json& document() { return root_; }
    bool failed() const { return !error_.empty(); }
    const std::string& error() const { return error_; }
    const std::string& error_path() const { return error_path_; }
    size_t line() const { return line_; }
    // The column of a fault that is told by its place (0: by its path).
    size_t column() const { return column_; }

private:
    static constexpr size_t kMaxDepth = 64;

    static void dismantle(json& node) noexcept {
        if (node.is_array()) {
            for (json& child : node) dismantle(child);
            node.get_ref<json::array_t&>().clear();
        } else if (node.is_object()) {
            for (json& child : node) dismantle(child);
            node.get_ref<json::object_t&>().clear();
        }
    }

    json* place(json&& v) {
        if (nodes_.empty()) {
            root_ = std::move(v);
            return &root_;
        }
        json& parent = *nodes_.back();
        if (parent.is_array()) {
            parent.push_back(std::move(v));
            return &parent.back();
        }
        return &(parent[key_] = std::move(v));
    }
    bool value(json&& v) {
        place(std::move(v));
        path_.next();
        return true;
    }
    bool open(json&& v, bool array) {
        // Refused before the depth costs memory: the form nests four deep.
        if (nodes_.size() >= kMaxDepth) {
            column_ = count_.column;
            return fail("nested deeper than " + std::to_string(kMaxDepth) +
                        " arrays and objects (the JSON form of a database nests 4)");
        }
        nodes_.push_back(place(std::move(v)));
        path_.open(array);
        return true;
    }
    bool close() {
        nodes_.pop_back();
        path_.close();
        return true;
    }
    // The words of a record (records[i].words) as their bytes, two a word,
    // when each is an integer 0..65535: a value of the tree takes 16 bytes,
    // so that a record of many words would take eight times its size.
    // Binary values come from nowhere else (JSON text has none); a list with
    // a fault stays as it is for the message that names it.
    void compact(json& words) {
        if (nodes_.size() != 4 || key_ != "words" || !nodes_[2]->is_object()) return;
        const auto records = root_.find("records");
        if (records == root_.end() || &*records != nodes_[1]) return;
        json::binary_t::container_type bytes;
        bytes.reserve(words.size() * 2);
        for (const json& w : words) {
            if (!w.is_number_unsigned() || w.get<uint64_t>() > 65535) return;
            const auto v = w.get<uint64_t>();
            bytes.push_back(static_cast<uint8_t>(v & 0xFF));
            bytes.push_back(static_cast<uint8_t>(v >> 8));
        }
        // Memory running out here must refuse the input, not end the process:
        // nlohmann's json::binary() leaves a value without its bytes behind
        // when their allocation fails, and destroying a non-empty array
        // allocates. So the value is made whole first, the array emptied,
        // then the two swapped.
        json value(json::value_t::binary);
        static_cast<json::binary_t::container_type&>(value.get_binary()).swap(bytes);
        words.get_ref<json::array_t&>().clear();
        words.swap(value);
    }
    bool fail(const std::string& message) { return fail_at(path_.path(), message); }
    bool fail_at(const std::string& path, const std::string& message) {
        if (error_.empty()) {
            error_ = message;
            // An array's path names the element that was expected next.
            error_path_ = path;
            line_ = count_.line;
        }
        return false;
    }

    const LineCount& count_;
    json root_;
    // The open arrays and objects, innermost last: an element's address
    // stays valid while it is open, since only it grows meanwhile.
    std::vector<json*> nodes_;
    std::string key_;
    PathTracker path_;
    std::string error_, error_path_;
    size_t line_ = 0, column_ = 0;
};

// The second parse, for a fault found in the document: the line where the
// value at target begins.
class PathFinder : public nlohmann::json_sax<json> {
public:
    PathFinder(const std::string& target, const LineCount& count) : target_(target), count_(count) {}

    bool null() override { return scalar(); }
    bool boolean(bool) override { return scalar(); }
    bool number_integer(number_integer_t) override { return scalar(); }
    bool number_unsigned(number_unsigned_t) override { return scalar(); }
    bool number_float(number_float_t, const string_t&) override { return scalar(); }
    bool string(string_t&) override { return scalar(); }
    bool binary(binary_t&) override { return scalar(); }
    bool start_object(std::size_t) override { return open(false); }
    bool key(string_t& k) override {
        path_.key(k);
        return true;
    }
    bool end_object() override { return close(); }
    bool start_array(std::size_t) override { return open(true); }
    bool end_array() override { return close(); }
    bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) override { return false; }

    size_t line() const { return line_; }

private:
    bool hit() {
        if (path_.path() != target_) return false;
        line_ = count_.line;
        return true;
    }
    bool scalar() {
        if (hit()) return false;
        path_.next();
        return true;
    }
    bool open(bool array) {
        if (hit()) return false;
        path_.open(array);
        return true;
    }
    bool close() {
        path_.close();
        return true;
    }

    const std::string& target_;
    const LineCount& count_;
    PathTracker path_;
    size_t line_ = 0;
};

size_t find_line(const std::string& text, const std::string& target) {
    LineCount count;
    PathFinder finder(target, count);
    CountingIterator first(text.data(), &count), last(text.data() + text.size(), &count);
    json::sax_parse(first, last, &finder);
    return finder.line();
}

// Control characters of keys (which JSON writes as \u escapes) as such
// escapes, so that a message stays on one line.
std::string one_line(const std::string& text) {
    std::string out;
    for (char c : text) {
        const auto u = static_cast<unsigned char>(c);
        if (u < 0x20 || u == 0x7F) {
            char buf[8];
            std::snprintf(buf, sizeof buf, "\\u%04x", u);
            out += buf;
        } else {
            out += c;
        }
    }
    return out;
}

// The line and column (in characters) of the first NUL byte of text, which
// would end the document for the parser; false when there is none.
bool find_nul(const std::string& text, size_t& line, size_t& column) {
    const size_t at = text.find('\0');
    if (at == std::string::npos) return false;
    line = 1;
    column = 1;
    for (size_t i = 0; i < at; ++i) {
        if (text[i] == '\n') {
            ++line;
            column = 1;
        } else if ((static_cast<unsigned char>(text[i]) & 0xC0) != 0x80) {
            ++column;
        }
    }
    return true;
}

std::string located(size_t line, const std::string& path_given, const std::string& message_given) {
    const std::string path = one_line(path_given), message = one_line(message_given);
    std::string s;
    if (line) s += "line " + std::to_string(line) + ": ";
    // The path of a deeply nested value: its start and its end.
    constexpr size_t kHead = 100, kTail = 60;
    if (path.size() > kHead + kTail + 3) {
        s += path.substr(0, kHead) + "..." + path.substr(path.size() - kTail) + ": ";
    } else if (!path.empty()) {
        s += path + ": ";
    }
    return s + message;
}


}  // namespace

namespace {

bool read_json(const std::string& text, DbBuilder& out, std::string& error) {
    size_t nul_line = 0, nul_column = 0;
    if (find_nul(text, nul_line, nul_column)) {
        error = "line " + std::to_string(nul_line) + ", column " + std::to_string(nul_column) +
                ": a NUL byte, which JSON text cannot hold";
        return false;
    }
    LineCount count;
    TreeBuilder tree(count);
    CountingIterator first(text.data(), &count), last(text.data() + text.size(), &count);
    json::sax_parse(first, last, &tree);
    if (tree.failed()) {
        error = tree.column() != 0 ? "line " + std::to_string(tree.line()) + ", column " +
                                         std::to_string(tree.column()) + ": " + tree.error()
                                   : located(tree.line(), tree.error_path(), tree.error());
        return false;
    }
    out = DbBuilder();
    try {
        read_document(tree.document(), out);
    } catch (const Fault& f) {
        error = located(find_line(text, f.path), f.path, f.message);
        return false;
    }
    return true;
}

}  // namespace

bool from_json(const std::string& text, DbBuilder& out, std::string& error) {
    try {
        return read_json(text, out, error);
    } catch (const std::bad_alloc&) {
        error = "out of memory (the document needs more than this process may have)";
        return false;
    }
}

}  // namespace cdbio
