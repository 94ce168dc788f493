// langstr_gen: compiles the language text files into C++ tables.
//
//   langstr_gen TEXTS_DIR CHARMAP_DIR OUT_DIR
//
// Reads TEXTS_DIR/<code>.tsv for every language code and the character
// sets of langstr/languages.h from CHARMAP_DIR/<name> (glibc's charmaps,
// uncompressed), and writes OUT_DIR/langstr_<code>.cpp defining the tables
// that langstr/langstr.h declares, and OUT_DIR/langstr_charsets.cpp with
// the printable bytes of each set. A malformed file fails with
// "file:line: reason" lines on stderr and exit status 1; nothing is written
// then.
//
// File format: UTF-8; blank lines and lines starting with '#' are ignored;
// every other line is KIND<TAB>NUMBER<TAB>TEXT. The first such line may be
// inherit<TAB><code>: that code's entries apply first, this file's override
// them. TEXT is stored in the character set of the language; a character
// that the set lacks, a control character and a character whose bytes hold
// 0xFF (which ends a text when it is printed) are refused. The Turkish
// transcription tlk writes ğ ı İ ş as g i I s first, so that it may inherit
// the Turkish texts.
#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <initializer_list>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "langstr/langstr.h"
#include "langstr/utf8.h"

namespace fs = std::filesystem;

namespace {

constexpr size_t kCodeCount = langstr::kLanguageCount;

struct KindInfo {
    const char* name;
    bool array;  // indexed by text number; otherwise one string (number 0)
};

// The kinds of langstr/langstr.h, in its order, which is also the order in
// which the tables are written.
#define LANGSTR_KIND_INFO(kind, form, arg) {#kind, std::string_view(#form) == "ARRAY"},
constexpr KindInfo kKinds[] = {LANGSTR_KINDS(LANGSTR_KIND_INFO, _)};
#undef LANGSTR_KIND_INFO
constexpr size_t kKindCount = std::size(kKinds);

constexpr size_t kind_number(std::string_view name) {
    for (size_t i = 0; i < kKindCount; ++i)
        if (kKinds[i].name == name) return i;
    return kKindCount;
}
constexpr size_t kTitleKind = kind_number("co_titel_delta");
static_assert(kTitleKind < kKindCount);
constexpr int kTitleStrings = 6;

struct Entry {
    std::u32string text;  // code points, checked UTF-8
    int line = 0;
    const std::string* path = nullptr;  // the file that holds the entry
};

using EntryKey = std::pair<size_t, uint32_t>;  // kind, number
using Entries = std::map<EntryKey, Entry>;

struct LangFile {
    std::string code;
    std::string path;
    bool present = false;
    std::string inherit;  // empty: none
    int inherit_line = 0;
    Entries entries;
};

class Errors {
public:
    void add(const std::string& path, int line, const std::string& reason) {
        list_.push_back(path + ":" + std::to_string(line) + ": " + reason);
    }
    bool empty() const { return list_.empty(); }
    void print() const {
        for (const auto& e : list_) std::fprintf(stderr, "%s\n", e.c_str());
    }

private:
    std::vector<std::string> list_;
};

std::optional<size_t> code_index(std::string_view code) {
    size_t i = langstr::language_number(code);
    if (i == kCodeCount) return std::nullopt;
    return i;
}

std::optional<size_t> kind_index(std::string_view name) {
    for (size_t i = 0; i < kKindCount; ++i)
        if (name == kKinds[i].name) return i;
    return std::nullopt;
}

std::string hex_code_point(uint32_t cp) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "U+%04X", static_cast<unsigned>(cp));
    return buf;
}

// Decodes UTF-8 text into code points; on failure stores the reason.
bool decode_text(std::string_view s, std::u32string& out, std::string& reason) {
    out.clear();
    size_t i = 0;
    while (i < s.size()) {
        const langstr::Utf8Char c = langstr::decode_utf8(s, i);
        if (c.length == 0) {
            reason = "invalid UTF-8";
            return false;
        }
        const uint32_t cp = c.cp;
        const size_t len = c.length;
        // C0, DEL and C1 would break the report's lines.
        if (cp < 0x20 || (cp >= 0x7F && cp <= 0x9F)) {
            reason = "control character " + hex_code_point(cp) + " in a text";
            return false;
        }
        out.push_back(cp);
        i += len;
    }
    return true;
}

// ---------------------------------------------------------------------------
// Character sets, read from glibc's charmaps.

struct Charmap {
    std::string name;
    std::map<uint32_t, std::string> bytes;  // code point -> its bytes in the set
    std::map<std::string, uint32_t> chars;  // bytes -> the code point they are
};

// Parses the CHARMAP section: lines "<Uxxxx> /xNN[/xNN] comment". The first
// mapping of a code point is its mapping.
bool read_charmap(const std::string& path, const std::string& text, Charmap& map, Errors& errors) {
    std::istringstream in(text);
    std::string line;
    bool inside = false;
    int line_no = 0;
    while (std::getline(in, line)) {
        ++line_no;
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (!inside) {
            inside = line == "CHARMAP";
            continue;
        }
        if (line == "END CHARMAP") return true;
        if (line.rfind("<U", 0) != 0) continue;
        size_t close = line.find('>');
        if (close == std::string::npos || line.compare(close + 1, 3, "...") == 0 ||
            line.compare(close + 1, 2, "..") == 0) {
            errors.add(path, line_no, "ranges of code points are not read");
            return false;
        }
        uint32_t cp = static_cast<uint32_t>(std::stoul(line.substr(2, close - 2), nullptr, 16));
        size_t p = line.find_first_not_of(" \t", close + 1);
        std::string bytes;
        while (p != std::string::npos && line.compare(p, 2, "/x") == 0 && p + 4 <= line.size()) {
            bytes += static_cast<char>(std::stoul(line.substr(p + 2, 2), nullptr, 16));
            p += 4;
        }
        if (bytes.empty()) {
            errors.add(path, line_no, "expected the bytes of " + hex_code_point(cp));
            return false;
        }
        map.bytes.emplace(cp, bytes);
        map.chars.emplace(bytes, cp);
    }
    errors.add(path, line_no, "no CHARMAP section");
    return false;
}

bool is_control(uint32_t cp) { return cp < 0x20 || (cp >= 0x7F && cp <= 0x9F); }

// The single bytes of a set that print as a character: defined, not a
// control. In GBK only ASCII stands alone (its 0x80 is not used).
std::array<uint8_t, 32> printable_bytes(const Charmap& map, langstr::Charset set) {
    std::array<uint8_t, 32> bits{};
    for (const auto& [cp, bytes] : map.bytes) {
        if (bytes.size() != 1 || is_control(cp)) continue;
        auto b = static_cast<uint8_t>(bytes[0]);
        if (set == langstr::Charset::gbk && b >= 0x80) continue;
        bits[b / 8] = static_cast<uint8_t>(bits[b / 8] | 1u << (b % 8));
    }
    return bits;
}

// A language's own changes to its characters before they are stored.
struct Transcription {
    std::string_view code;
    std::initializer_list<std::pair<uint32_t, uint32_t>> map;
};
// Turkish in ISO-8859-1: the letters it lacks in their Latin forms (ç ö ü are kept).
const Transcription kTranscriptions[] = {
    {"tlk", {{0x011F, 'g'}, {0x011E, 'G'}, {0x0131, 'i'}, {0x0130, 'I'}, {0x015F, 's'}, {0x015E, 'S'}}},
};

uint32_t transcribe(std::string_view code, uint32_t cp) {
    for (const Transcription& t : kTranscriptions) {
        if (t.code != code) continue;
        for (const auto& [from, to] : t.map)
            if (from == cp) return to;
    }
    return cp;
}

// A text in the set of a language; on failure stores the reason.
bool encode_text(const std::u32string& text, std::string_view code, langstr::Charset set, const Charmap& map,
                 std::string& out, std::string& reason) {
    out.clear();
    for (uint32_t cp : text) {
        cp = transcribe(code, cp);
        auto it = map.bytes.find(cp);
        bool usable = it != map.bytes.end();
        // GBK's single bytes past ASCII (0x80) print as '?' in names; texts keep to its pairs.
        if (usable && set == langstr::Charset::gbk && it->second.size() == 1 && cp >= 0x80) usable = false;
        std::string shown = hex_code_point(cp) + " '";
        langstr::append_utf8(shown, cp);
        shown += "'";
        if (!usable) {
            reason = "character " + shown + " is not in " + map.name + ", the set of " + std::string(code);
            return false;
        }
        // The text primitives end a text at 0xFF.
        if (it->second.find('\xFF') != std::string::npos) {
            reason = "character " + shown + " is the byte 0xFF in " + map.name + ", which ends a text";
            return false;
        }
        out += it->second;
    }
    return true;
}

// A delta title is a printf format: exactly six %s, otherwise only %%.
bool check_title(const std::string& t, std::string& reason) {
    int strings = 0;
    for (size_t i = 0; i < t.size(); ++i) {
        if (t[i] != '%') continue;
        if (i + 1 < t.size() && t[i + 1] == '%') {
            ++i;
        } else if (i + 1 < t.size() && t[i + 1] == 's') {
            ++strings;
            ++i;
        } else {
            reason = "co_titel_delta allows only %s and %% as conversions";
            return false;
        }
    }
    if (strings != kTitleStrings) {
        reason = "co_titel_delta needs exactly six %s, has " + std::to_string(strings);
        return false;
    }
    return true;
}

bool parse_number(std::string_view s, uint32_t& n) {
    if (s.empty() || s.size() > 5) return false;
    n = 0;
    for (char c : s) {
        if (c < '0' || c > '9') return false;
        n = n * 10 + static_cast<uint32_t>(c - '0');
    }
    return n <= 0xFFFF;
}

bool blank(std::string_view s) {
    for (char c : s)
        if (c != ' ' && c != '\t') return false;
    return true;
}

void parse_file(LangFile& f, const std::string& bytes, Errors& errors) {
    std::string_view all(bytes);
    if (all.substr(0, 3) == "\xEF\xBB\xBF") all.remove_prefix(3);  // byte order mark
    bool any_entry = false;
    int line_no = 0;
    while (!all.empty()) {
        ++line_no;
        size_t nl = all.find('\n');
        std::string_view line = all.substr(0, nl);
        all.remove_prefix(nl == std::string_view::npos ? all.size() : nl + 1);
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        if (blank(line) || line.front() == '#') continue;

        auto fail = [&](const std::string& reason) { errors.add(f.path, line_no, reason); };
        size_t tab1 = line.find('\t');
        std::string_view kind = line.substr(0, tab1);
        if (kind == "inherit") {
            std::string_view code = tab1 == std::string_view::npos ? "" : line.substr(tab1 + 1);
            if (any_entry) {
                fail("inherit must come before every entry");
            } else if (!code_index(code)) {
                fail("inherit of unknown language code '" + std::string(code) + "'");
            } else {
                f.inherit = std::string(code);
                f.inherit_line = line_no;
            }
            any_entry = true;
            continue;
        }
        any_entry = true;
        auto k = kind_index(kind);
        if (!k) {
            fail("unknown kind '" + std::string(kind) + "'");
            continue;
        }
        size_t tab2 = tab1 == std::string_view::npos ? tab1 : line.find('\t', tab1 + 1);
        if (tab2 == std::string_view::npos) {
            fail("expected KIND<TAB>NUMBER<TAB>TEXT");
            continue;
        }
        std::string_view number = line.substr(tab1 + 1, tab2 - tab1 - 1);
        uint32_t n = 0;
        if (!parse_number(number, n)) {
            fail("bad text number '" + std::string(number) + "'");
            continue;
        }
        if (!kKinds[*k].array && n != 0) {
            fail(std::string(kKinds[*k].name) + " takes the number 0, not " + std::to_string(n));
            continue;
        }
        std::u32string text;
        std::string reason;
        if (!decode_text(line.substr(tab2 + 1), text, reason)) {
            fail(reason);
            continue;
        }
        if (*k == kTitleKind) {
            std::string ascii;  // the conversions are ASCII in every set
            for (uint32_t cp : text) ascii += cp < 0x80 ? static_cast<char>(cp) : '?';
            if (!check_title(ascii, reason)) {
                fail(reason);
                continue;
            }
        }
        auto [it, inserted] = f.entries.emplace(EntryKey{*k, n}, Entry{text, line_no, &f.path});
        if (!inserted) {
            fail("duplicate entry " + std::string(kKinds[*k].name) + " " + std::to_string(n) + " (first at line " +
                 std::to_string(it->second.line) + ")");
        }
    }
}

// Entries of each code with its inherited ones applied first.
class Resolver {
public:
    Resolver(const std::vector<LangFile>& files, Errors& errors) : files_(files), errors_(errors) {
        state_.assign(files.size(), State::todo);
        merged_.resize(files.size());
    }

    const Entries& resolve(size_t i) {
        if (state_[i] == State::done) return merged_[i];
        if (state_[i] == State::busy) return merged_[i];  // cycle, reported by the caller
        const LangFile& f = files_[i];
        state_[i] = State::busy;
        Entries result;
        if (!f.inherit.empty()) {
            size_t parent = *code_index(f.inherit);
            std::vector<std::string> chain{f.code};
            size_t p = parent;
            bool cycle = false;
            // Walk the chain to detect a cycle through this file.
            for (size_t steps = 0; steps <= files_.size(); ++steps) {
                chain.push_back(files_[p].code);
                if (p == i) {
                    cycle = true;
                    break;
                }
                if (files_[p].inherit.empty()) break;
                p = *code_index(files_[p].inherit);
            }
            if (cycle) {
                std::string text;
                for (size_t k = 0; k < chain.size(); ++k) text += (k ? " -> " : "") + chain[k];
                errors_.add(f.path, f.inherit_line, "inherit cycle " + text);
            } else {
                result = resolve(parent);
            }
        }
        for (const auto& [key, e] : f.entries) result[key] = e;
        merged_[i] = std::move(result);
        state_[i] = State::done;
        return merged_[i];
    }

private:
    enum class State { todo, busy, done };
    const std::vector<LangFile>& files_;
    Errors& errors_;
    std::vector<State> state_;
    std::vector<Entries> merged_;
};

std::string literal(const std::string& bytes) {
    std::string out = "\"";
    for (char ch : bytes) {
        auto b = static_cast<uint8_t>(ch);
        if (b == '"' || b == '\\') {
            out += '\\';
            out += ch;
        } else if (b >= 0x20 && b < 0x7F) {
            out += ch;
        } else {
            char buf[8];
            std::snprintf(buf, sizeof buf, "\\%03o", b);  // octal: never swallows a digit
            out += buf;
        }
    }
    return out + "\"";
}

using Texts = std::map<EntryKey, std::string>;  // the texts in the language's set

// The entries of a language in its set; each fault names the file and line
// of the entry, and the language when it inherits the entry.
Texts encode_entries(const LangFile& f, const Entries& entries, const Charmap& map, Errors& errors) {
    const langstr::Charset set = langstr::kLanguages[*code_index(f.code)].charset;
    Texts texts;
    for (const auto& [key, e] : entries) {
        std::string bytes, reason;
        if (!encode_text(e.text, f.code, set, map, bytes, reason)) {
            if (*e.path != f.path) reason += " (inherited by " + f.code + ")";
            errors.add(*e.path, e.line, reason);
            continue;
        }
        texts.emplace(key, std::move(bytes));
    }
    return texts;
}

std::string generate(const LangFile& f, const Texts& entries) {
    std::ostringstream out;
    out << "// Generated by langstr_gen from " << f.code << ".tsv; do not edit.\n"
        << "#include \"langstr/langstr.h\"\n\nextern \"C\" {\n";
    for (size_t k = 0; k < kKindCount; ++k) {
        std::string name = std::string(kKinds[k].name) + "_" + f.code;
        if (!kKinds[k].array) {
            auto it = entries.find({k, 0});
            out << "\nconst char* const " << name << " = " << literal(it == entries.end() ? "" : it->second) << ";\n";
            continue;
        }
        uint32_t size = 1;
        for (const auto& [key, e] : entries)
            if (key.first == k) size = key.second + 1;
        // The block begins with the empty text, which every entry without
        // text shares; each text ends with its own NUL.
        std::string offsets, spans;
        uint32_t at = 1;
        out << "\nstatic const char " << name << "_block[] =\n    \"\\000\"";
        unsigned run = 0;  // offsets on the current line
        for (uint32_t n = 0; n < size; ++n) {
            auto it = entries.find({k, n});
            uint32_t offset = 0;
            if (it != entries.end()) {
                out << "\n    /* " << n << " */ " << literal(it->second) << " \"\\000\"";
                offset = at;
                at += static_cast<uint32_t>(it->second.size()) + 1;
            }
            // The bytes before the first 0 or 0xFF (the text ends with its NUL).
            size_t span = 0;
            if (it != entries.end())
                span = std::min(it->second.find_first_of(std::string("\0\xFF", 2)), it->second.size());
            if (run % 16 == 0) {
                offsets += "\n   ";
                spans += "\n   ";
            }
            offsets += ' ';
            offsets += std::to_string(offset);
            offsets += ',';
            spans += ' ';
            spans += std::to_string(std::min<size_t>(span, 255));
            spans += ',';
            ++run;
        }
        out << ";\nstatic const uint32_t " << name << "_offsets[] = {" << offsets << "\n};\n"
            << "static const uint8_t " << name << "_spans[] = {" << spans << "\n};\n"
            << "const LangstrTexts " << name << " = {" << name << "_block, " << name << "_offsets, " << at << ", "
            << name << "_spans};\n"
            << "const uint32_t " << name << "_size = " << size << ";\n";
    }
    out << "\n}  // extern \"C\"\n";
    return out.str();
}

std::string hex4(uint32_t v) {
    char buf[8];
    std::snprintf(buf, sizeof buf, "0x%04X", static_cast<unsigned>(v));
    return buf;
}

// The tables of langstr/charset.cpp: the printable single bytes of every
// set, the code points of the bytes 0x80 to 0xFF of the single-byte sets,
// and GBK's pairs both ways.
std::string generate_charsets(const std::vector<Charmap>& maps) {
    std::ostringstream out;
    out << "// Generated by langstr_gen from glibc's charmaps; do not edit.\n"
        << "#include <cstdint>\n\n#include \"langstr/charset.h\"\n\nextern \"C\" {\n\n"
        << "extern const uint8_t langstr_printable_bytes[langstr::kCharsetCount][32] = {\n";
    for (size_t c = 0; c < maps.size(); ++c) {
        out << "    // " << maps[c].name << "\n    {";
        auto bits = printable_bytes(maps[c], static_cast<langstr::Charset>(c));
        for (size_t i = 0; i < bits.size(); ++i) {
            char buf[8];
            std::snprintf(buf, sizeof buf, "0x%02X", bits[i]);
            out << (i ? ", " : "") << buf;
        }
        out << "},\n";
    }
    out << "};\n\n// 0: none (and every byte of GBK, whose single bytes past ASCII are not used).\n"
        << "extern const uint16_t langstr_high_bytes[langstr::kCharsetCount][128] = {\n";
    for (size_t c = 0; c < maps.size(); ++c) {
        out << "    // " << maps[c].name << "\n    {";
        for (unsigned b = 0x80; b <= 0xFF; ++b) {
            uint32_t cp = 0;
            auto it = maps[c].chars.find(std::string(1, static_cast<char>(b)));
            if (it != maps[c].chars.end() && static_cast<langstr::Charset>(c) != langstr::Charset::gbk) cp = it->second;
            out << ((b - 0x80) % 8 == 0 ? "\n     " : "") << " " << hex4(cp) << ",";
        }
        out << "},\n";
    }
    out << "};\n";

    // GBK: the code point of each lead and trail byte (0 for none), and the
    // pairs ordered by code point.
    const Charmap& gbk = maps[static_cast<size_t>(langstr::Charset::gbk)];
    out << "\nextern const uint16_t langstr_gbk_chars[126 * 191] = {";
    size_t k = 0;
    for (unsigned lead = 0x81; lead <= 0xFE; ++lead)
        for (unsigned trail = 0x40; trail <= 0xFE; ++trail, ++k) {
            std::string pair{static_cast<char>(lead), static_cast<char>(trail)};
            auto it = gbk.chars.find(pair);
            uint32_t cp = it == gbk.chars.end() || it->second > 0xFFFF ? 0 : it->second;
            out << (k % 12 == 0 ? "\n   " : "") << " " << hex4(cp) << ",";
        }
    out << "\n};\n\nextern const LangstrGbkPair langstr_gbk_pairs[] = {";
    size_t pairs = 0;
    for (const auto& [cp, bytes] : gbk.bytes) {
        if (bytes.size() != 2 || cp > 0xFFFF) continue;
        unsigned v = static_cast<uint8_t>(bytes[0]) << 8 | static_cast<uint8_t>(bytes[1]);
        out << (pairs % 6 == 0 ? "\n   " : "") << " {" << hex4(cp) << ", " << hex4(v) << "},";
        ++pairs;
    }
    out << "\n};\nextern const uint32_t langstr_gbk_pair_count = " << pairs << ";\n\n}  // extern \"C\"\n";
    return out.str();
}

bool read_bytes(const fs::path& p, std::string& out) {
    std::ifstream in(p, std::ios::binary);
    if (!in) return false;
    std::ostringstream ss;
    ss << in.rdbuf();
    out = ss.str();
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 4) {
        std::fprintf(stderr, "usage: langstr_gen TEXTS_DIR CHARMAP_DIR OUT_DIR\n");
        return 2;
    }
    const fs::path texts = argv[1];
    const fs::path charmaps = argv[2];
    const fs::path out_dir = argv[3];
    Errors errors;

    std::vector<Charmap> maps(langstr::kCharsetCount);
    for (size_t c = 0; c < maps.size(); ++c) {
        maps[c].name = langstr::kCharsetNames[c];
        const std::string path = (charmaps / maps[c].name).string();
        std::string text;
        if (!fs::is_regular_file(path) || !read_bytes(path, text)) {
            errors.add(path, 0, "missing charmap of " + maps[c].name);
            continue;
        }
        read_charmap(path, text, maps[c], errors);
    }
    if (!errors.empty()) {
        errors.print();
        return 1;
    }

    std::vector<LangFile> files(kCodeCount);
    for (size_t i = 0; i < kCodeCount; ++i) {
        LangFile& f = files[i];
        f.code = std::string(langstr::kLanguages[i].code);
        f.path = (texts / (f.code + ".tsv")).string();
        std::string bytes;
        if (!fs::is_regular_file(f.path) || !read_bytes(f.path, bytes)) {
            errors.add(f.path, 0, "missing file of language code " + f.code);
            continue;
        }
        f.present = true;
        parse_file(f, bytes, errors);
    }
    // A .tsv file of another name would silently be ignored.
    std::error_code ec;
    for (const auto& de : fs::directory_iterator(texts, ec)) {
        if (de.path().extension() == ".tsv" && !code_index(de.path().stem().string()))
            errors.add(de.path().string(), 0, "not a language code: " + de.path().stem().string());
    }
    if (ec) errors.add(texts.string(), 0, "cannot read directory: " + ec.message());

    Resolver resolver(files, errors);
    std::vector<std::string> sources(kCodeCount);
    for (size_t i = 0; i < kCodeCount; ++i) {
        const Charmap& map = maps[static_cast<size_t>(langstr::kLanguages[i].charset)];
        sources[i] = generate(files[i], encode_entries(files[i], resolver.resolve(i), map, errors));
    }
    if (!errors.empty()) {
        errors.print();
        return 1;
    }

    fs::create_directories(out_dir, ec);
    sources.push_back(generate_charsets(maps));
    for (size_t i = 0; i < sources.size(); ++i) {
        fs::path p = out_dir / ("langstr_" + (i < kCodeCount ? files[i].code : std::string("charsets")) + ".cpp");
        std::ofstream out(p, std::ios::binary | std::ios::trunc);
        out << sources[i];
        out.close();
        if (!out) {
            std::fprintf(stderr, "%s:0: cannot write\n", p.string().c_str());
            return 1;
        }
    }
    return 0;
}
