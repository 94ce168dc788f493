// The search of a printout: the library's print events, decoded into UTF-8
// line by line, matched, and written with their context.
#include "cli/find.h"

#include <cstdint>
#include <cstdio>
#include <new>

#include "cli/html.h"
#include "cli/json_text.h"
#include "cli/open_pair.h"
#include "cli/shown.h"
#include "engine/sections.h"
#include "langstr/charset.h"
#include "langstr/utf8.h"
#include "print/print.h"

namespace cli {

namespace {

// The small form of a capital letter between U+0080 and U+07FF whose small
// form is of the same length in UTF-8; other code points unchanged.
uint32_t small_of(uint32_t c) {
    if ((c >= 0xC0 && c <= 0xDE && c != 0xD7) || (c >= 0x391 && c <= 0x3AB && c != 0x3A2) || (c >= 0x410 && c <= 0x42F))
        return c + 0x20;
    if (c >= 0x400 && c <= 0x40F) return c + 0x50;  // Cyrillic Ѐ..Џ
    // Latin Extended-A and the comma-below letters: capital and small side by
    // side, the capital first on even or on odd code points.
    if ((c >= 0x100 && c <= 0x137) || (c >= 0x14A && c <= 0x177) || (c >= 0x218 && c <= 0x21B))
        return c % 2 == 0 ? c + 1 : c;
    if ((c >= 0x139 && c <= 0x148) || (c >= 0x179 && c <= 0x17E)) return c % 2 == 1 ? c + 1 : c;
    if (c == 0x178) return 0xFF;  // Ÿ
    // Greek capitals with tonos, and the final sigma as the sigma.
    if (c == 0x386) return 0x3AC;
    if (c >= 0x388 && c <= 0x38A) return c + 0x25;
    if (c == 0x38C) return 0x3CC;
    if (c == 0x38E || c == 0x38F) return c + 0x3F;
    if (c == 0x3C2) return 0x3C3;
    return c;
}

// A pattern without any character that an extended expression treats
// apart matches as the fixed string it is, found faster.
bool is_plain(const std::string& pattern) { return pattern.find_first_of(".[]()*+?{}|^$\\") == std::string::npos; }

}  // namespace

std::string fold_case(std::string_view text, bool ascii) {
    std::string out(text);
    for (size_t i = 0; i < out.size(); ++i) {
        const auto b = static_cast<unsigned char>(out[i]);
        if (b < 0x80) {
            if (ascii && b >= 'A' && b <= 'Z') out[i] = static_cast<char>(b + 32);
            continue;
        }
        // Only two-byte sequences hold letters that fold; others pass.
        if ((b & 0xE0) != 0xC0 || i + 1 >= out.size()) continue;
        const auto t = static_cast<unsigned char>(out[i + 1]);
        if ((t & 0xC0) != 0x80) continue;
        const uint32_t c = (uint32_t{b} & 0x1F) << 6 | (t & 0x3F);
        const uint32_t s = small_of(c);
        out[i] = static_cast<char>(0xC0 | s >> 6);
        out[i + 1] = static_cast<char>(0x80 | (s & 0x3F));
        ++i;
    }
    return out;
}

bool Matcher::compile(const FindOptions& o, std::string& error) {
    if (!langstr::valid_utf8(o.pattern)) {
        error = "the pattern is not UTF-8";
        return false;
    }
    fixed_ = o.fixed || is_plain(o.pattern);
    fold_ = o.ignore_case;
    if (fixed_) {
        needle_ = fold_ ? fold_case(o.pattern, true) : o.pattern;
        return true;
    }
    return regex_.compile(o.pattern, o.ignore_case, error);
}

bool Matcher::matches(std::string_view line, std::vector<Span>* spans) const {
    if (!fixed_) return regex_.search(line, spans);
    const std::string folded = fold_ ? fold_case(line, true) : std::string();
    const std::string_view hay = fold_ ? std::string_view(folded) : line;
    size_t at = hay.find(needle_);
    if (at == std::string_view::npos) return false;
    if (spans != nullptr && !needle_.empty()) {
        for (; at != std::string_view::npos; at = hay.find(needle_, at + needle_.size()))
            spans->push_back({at, at + needle_.size()});
    }
    return true;
}

namespace {

constexpr const char* kFileColor = "\x1b[35m";
constexpr const char* kSectionColor = "\x1b[36m";
constexpr const char* kMatchColor = "\x1b[1;31m";
constexpr const char* kColorOff = "\x1b[m";

// The lines of a printout as its print events bring them, decoded, matched
// and written as they come: the heading lines kept as the delta report
// keeps its context, so that each section's matches follow the headings
// that introduce it.
class FindSink final : public PrintSink {
public:
    FindSink(const std::string& db, const Matcher& m, const FindOptions& o) : db_(db), matcher_(m), options_(o) {}

    void charset(langstr::Charset set) override { set_ = set; }

    void section(uint16_t id, const char* title) override {
        section_ = id;
        section_name_ = langstr::to_utf8(set_, title);
        if (section_name_.empty()) section_name_ = "section " + std::to_string(id);
        // The heading block that ends right before this section introduces it.
        section_headings_.clear();
        if (key_ == id && !is_context_section(id)) section_headings_ = context_;
        shown_section_ = false;
    }

    void line(uint16_t section, uint16_t row, const uint8_t* bytes, size_t len) override {
        const bool heading = is_context_section(section);
        if (heading && row == 0 && section != 0 && !is_context_section(static_cast<uint16_t>(section - 1)))
            context_.clear();
        // ASCII reads the same in every set and in UTF-8: most lines need no decoding.
        const std::string_view raw(reinterpret_cast<const char*>(bytes), len);
        bool ascii = true;
        for (size_t i = 0; i < len; ++i) ascii &= bytes[i] < 0x80;
        if (!ascii) decoded_ = langstr::to_utf8(set_, raw);
        const std::string_view text = ascii ? raw : std::string_view(decoded_);
        size_t begin = 0;
        bool saved = false;
        while (begin < text.size()) {
            size_t end = text.find('\n', begin);
            if (end == std::string::npos) end = text.size();
            std::string_view l(text.data() + begin, end - begin);
            begin = end + 1;
            while (!l.empty() && (l.back() == '\r' || l.back() == ' ')) l.remove_suffix(1);
            if (l.empty()) continue;
            if (heading && !saved && context_.size() < kContextLines) {
                context_.emplace_back(l);
                saved = true;
            } else if (heading && saved) {
                context_.back().append("\n").append(l);
            }
            match(l);
        }
        if (heading) key_ = static_cast<uint16_t>(section + 1);
    }

    size_t count() const { return count_; }
    std::string& output() { return out_; }

private:
    static constexpr size_t kContextLines = 10;  // as many as the delta keeps

    void match(std::string_view line) {
        spans_.clear();
        if (!matcher_.matches(line, options_.color ? &spans_ : nullptr)) return;
        ++count_;
        if (options_.count) return;
        if (options_.json) {
            json_match(line);
        } else {
            text_match(line);
        }
    }

    void text_match(std::string_view line) {
        const bool c = options_.color;
        if (count_ == 1) {
            out_ += c ? kFileColor : "";
            out_ += "== " + shown(db_);
            out_ += c ? kColorOff : "";
            out_ += '\n';
        }
        if (!shown_section_) {
            if (count_ > 1) out_ += '\n';
            out_ += c ? kSectionColor : "";
            out_ += "-- " + section_name_;
            out_ += c ? kColorOff : "";
            out_ += '\n';
            for (const std::string& h : section_headings_) out_.append(h).append("\n");
            shown_section_ = true;
        }
        size_t at = 0;
        for (const Span& s : spans_) {
            if (s.first < at) continue;
            out_.append(line.substr(at, s.first - at));
            out_.append(kMatchColor).append(line.substr(s.first, s.second - s.first)).append(kColorOff);
            at = s.second;
        }
        out_.append(line.substr(at)).append("\n");
    }

    void json_match(std::string_view line) {
        if (count_ > 1) out_ += ',';
        out_ +=
            "{\"section\":" + std::to_string(section_) + ",\"name\":" + json_string(section_name_) + ",\"headings\":[";
        for (size_t i = 0; i < section_headings_.size(); ++i) {
            // A heading row of several lines gives one entry per line.
            std::string_view h = section_headings_[i];
            for (size_t from = 0; from <= h.size();) {
                size_t nl = h.find('\n', from);
                if (nl == std::string_view::npos) nl = h.size();
                if (out_.back() != '[') out_ += ',';
                out_ += json_string(h.substr(from, nl - from));
                from = nl + 1;
            }
        }
        out_ += "],\"line\":" + json_string(line) + "}";
    }

    const std::string& db_;
    const Matcher& matcher_;
    const FindOptions& options_;
    langstr::Charset set_ = langstr::Charset::iso8859_1;
    uint16_t section_ = 0;
    std::string section_name_;
    std::vector<std::string> context_;           // the heading rows of the current block
    uint16_t key_ = 0xFFFF;                      // the section the block introduces
    std::vector<std::string> section_headings_;  // the block of the current section
    bool shown_section_ = false;
    size_t count_ = 0;
    std::vector<Span> spans_;
    std::string decoded_;  // the line in UTF-8 when it is not ASCII
    std::string out_;
};

}  // namespace

FindResult find_in_database(const std::string& db, const Matcher& matcher, const FindOptions& options) {
    FindResult r;
    try {
        OpenDb d;
        if (!d.open(db, r.error)) {
            r.status = 2;
        } else {
            FindSink sink(db, matcher, options);
            print_events(options.short_list ? 1 : 0, d.handle(), sink);
            r.count = sink.count();
            r.status = r.count > 0 ? 0 : 1;
            if (options.json) {
                r.output =
                    "{\"file\":" + json_string(html::file_name_utf8(db)) + ",\"count\":" + std::to_string(r.count);
                if (!options.count) r.output += ",\"matches\":[" + sink.output() + "]";
                r.output += "}";
            } else if (options.count) {
                r.output = std::to_string(r.count);
            } else {
                r.output = std::move(sink.output());
            }
        }
    } catch (const std::bad_alloc&) {
        r.status = 2;
        r.error = db + ": cannot be searched (out of memory)";
        r.output.clear();
    }
    if (r.status == 2 && options.json)
        r.output = "{\"file\":" + json_string(html::file_name_utf8(db)) + ",\"error\":" + json_string(r.error) + "}";
    return r;
}

}  // namespace cli
