// The parts of the comparison's events that its consumers share: the changed
// fields of a pair, the text of a change line, the names of sections.
#include "print/delta_events.h"

#include <array>
#include <cstring>
#include <iterator>
#include <string>
#include <vector>

#include "engine/headings.h"
#include "text/text_tables.h"

namespace {

constexpr bool is_white(uint8_t c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; }

// is_white by byte.
constexpr auto kWhite = [] {
    std::array<uint8_t, 256> t{};
    for (unsigned c = 0; c < t.size(); ++c) t[c] = is_white(static_cast<uint8_t>(c)) ? 1 : 0;
    return t;
}();

// A byte of a line; past its end the line counts as white space.
bool white_at(const uint8_t* p, size_t len, size_t i) { return i >= len || is_white(p[i]); }

size_t trimmed(const uint8_t* p, size_t n) {
    while (n > 0 && kWhite[p[n - 1]]) --n;
    return n;
}

// The segments of two trimmed lines over the columns both hold (len): a
// field with the blanks behind it, fields apart by two white-space
// characters at the same columns in both. Whether both are white is found
// once per column.
class Segments {
public:
    Segments(const uint8_t* o, size_t m, const uint8_t* w, size_t n, size_t len) : len_(len) {
        if (len + 2 > sizeof row_line_) {
            longer_.resize(len + 2);
            white_ = longer_.data();
        }
        for (size_t i = 0; i < len; ++i) white_[i] = kWhite[o[i]] & kWhite[w[i]];
        for (size_t i = len; i <= len + 1; ++i) white_[i] = white_at(o, m, i) && white_at(w, n, i);
    }
    Segments(const Segments&) = delete;
    Segments& operator=(const Segments&) = delete;
    // The length of the segment that starts at pos (< len).
    size_t at(size_t pos) const {
        size_t k = pos + 1;
        while (k < len_ && !(white_[k] && white_[k + 1])) ++k;
        while (k < len_ && white_[k]) ++k;
        return k - pos;
    }

private:
    size_t len_;
    uint8_t row_line_[kLineBufSize + 2];  // room for the lines of rows
    std::vector<uint8_t> longer_;
    uint8_t* white_ = row_line_;
};

}  // namespace

size_t changed_fields(const uint8_t* old_line, size_t m, const uint8_t* new_line, size_t n, FieldRange* out,
                      size_t cap) {
    m = trimmed(old_line, m);
    n = trimmed(new_line, n);
    size_t count = 0;
    auto add = [&](size_t begin, size_t end) {
        // Without the blanks around the field.
        while (begin < end && white_at(old_line, m, begin) && white_at(new_line, n, begin)) ++begin;
        while (end > begin && white_at(old_line, m, end - 1) && white_at(new_line, n, end - 1)) --end;
        bool differ = false;
        for (size_t i = begin; i < end; ++i) differ |= (i < m ? old_line[i] : ' ') != (i < n ? new_line[i] : ' ');
        if (!differ || cap == 0) return;
        if (count > 0 && out[count - 1].end == begin) {
            out[count - 1].end = static_cast<uint16_t>(end);
        } else if (count < cap) {
            out[count++] = {static_cast<uint16_t>(begin), static_cast<uint16_t>(end)};
        }
    };
    if (n == 0) {
        add(0, m);
        return count;
    }
    // The segments of the text report: a field with the blanks behind it,
    // fields apart by two white-space characters at the same columns in both.
    const size_t len = m < n ? m : n;
    const Segments segments(old_line, m, new_line, n, len);
    size_t pos = 0;
    while (pos < len) {
        const size_t k = segments.at(pos);
        if (std::memcmp(old_line + pos, new_line + pos, k) != 0) add(pos, pos + k);
        pos += k;
    }
    // What one line holds beyond the other's end.
    add(len, m > n ? m : n);
    return count;
}

std::string changed_line_text(const uint8_t* old_line, size_t m, const uint8_t* new_line, size_t n) {
    std::string out;
    changed_line_text(old_line, m, new_line, n, out);
    return out;
}

void changed_line_text(const uint8_t* old_line, size_t m, const uint8_t* new_line, size_t n, std::string& out) {
    out.clear();
    m = trimmed(old_line, m);
    n = trimmed(new_line, n);
    auto text = [&out](const uint8_t* p, size_t k) { out.append(reinterpret_cast<const char*>(p), k); };
    if (n == 0) {
        // The new line lost its value: the old one, marked as removed.
        out += '\n';
        out += kRemovedMark;
        text(old_line, m);
        out += '\n';
        return;
    }
    // Segments are fields with the blanks behind them; fields are apart by
    // at least two white-space characters at the same columns in both lines.
    const size_t len = m < n ? m : n;
    const Segments segments(old_line, m, new_line, n, len);
    size_t pos = 0;
    while (pos < len) {
        const size_t k = segments.at(pos);
        if (pos > 0 && std::memcmp(old_line + pos, new_line + pos, k) == 0)
            out.append(k, ' ');
        else
            text(new_line + pos, k);
        pos += k;
    }
    if (n > len) text(new_line + len, n - len);
    out += '\n';
}

void section_title(uint16_t id, char* buf, size_t size) {
    if (size == 0) return;
    buf[0] = '\0';
    uint16_t texts[16];
    const size_t n = section_name_texts(id, texts, std::size(texts));
    std::string title;
    for (size_t i = 0; i < n; ++i) {
        std::string t = texte_text(texts[i]);
        while (!t.empty() && (t.back() == ' ' || t.back() == ':')) t.pop_back();
        while (!t.empty() && t.front() == ' ') t.erase(0, 1);
        if (t.empty()) continue;
        if (!title.empty()) title += " / ";
        title += t;
    }
    const size_t len = title.size() < size - 1 ? title.size() : size - 1;
    std::memcpy(buf, title.data(), len);
    buf[len] = '\0';
}
