// Showing names safely on a terminal.
#include "cli/shown.h"

#include <cstdint>
#include <cstdio>
#include <vector>

#include "cli/platform.h"
#include "langstr/utf8.h"

namespace cli {

namespace {

// Writes the high half of the byte first, always as two digits: 0x1B becomes \x1b.
void append_hex(std::string& out, unsigned char c) {
    constexpr char kDigits[] = "0123456789abcdef";
    out += "\\x";
    out += kDigits[c >> 4];
    out += kDigits[c & 0xF];
}

// The pieces of text as they are shown: a character, or \xNN for a byte.
template <class Fn>
void for_each_shown(std::string_view text, Fn fn) {
    for (size_t i = 0; i < text.size();) {
        const auto c = static_cast<unsigned char>(text[i]);
        // A length of 0 means that no well-formed character starts at i.
        const size_t n = langstr::decode_utf8(text, i).length;
        // C1 controls are U+0080..U+009F: C2 80..C2 9F.
        const bool control =
            c < 0x20 || c == 0x7F || (n == 2 && c == 0xC2 && static_cast<unsigned char>(text[i + 1]) < 0xA0);
        if (n == 0 || control) {
            // A malformed byte is taken alone, so decoding starts afresh at the byte after it. A
            // control character keeps its bytes together in one piece: U+0085 becomes \xc2\x85,
            // which a later cut cannot split.
            const size_t bytes = n == 0 ? 1 : n;
            std::string piece;
            for (size_t k = 0; k < bytes; ++k) append_hex(piece, static_cast<unsigned char>(text[i + k]));
            fn(piece, text[i] == ' ');
            i += bytes;
        } else {
            fn(std::string(text.substr(i, n)), text[i] == ' ');
            i += n;
        }
    }
}

// A word of pieces, cut in the middle when it has too many.
void append_word(std::string& out, const std::vector<std::string>& word) {
    // The limit counts pieces, so a character of several bytes and an escaped byte each count as
    // one.
    if (word.size() <= kMaxShownWord) {
        for (const std::string& p : word) out += p;
        return;
    }
    // With a limit of 240, 118 pieces stay at either end; with the dots that makes 239. A word of
    // 241 pieces therefore loses the 5 in its middle.
    const size_t keep = (kMaxShownWord - 3) / 2;
    for (size_t k = 0; k < keep; ++k) out += word[k];
    out += "...";
    for (size_t k = word.size() - keep; k < word.size(); ++k) out += word[k];
}

// The East Asian wide and full-width ranges (Unicode's EastAsianWidth W
// and F, in blocks): two columns each on a terminal.
constexpr uint32_t kWideRanges[][2] = {
    {0x1100, 0x115F}, {0x2E80, 0x303E},   {0x3041, 0x33FF},   {0x3400, 0x4DBF},   {0x4E00, 0x9FFF},
    {0xA000, 0xA4CF}, {0xAC00, 0xD7A3},   {0xF900, 0xFAFF},   {0xFE30, 0xFE4F},   {0xFF00, 0xFF60},
    {0xFFE0, 0xFFE6}, {0x1F300, 0x1F64F}, {0x1F900, 0x1F9FF}, {0x20000, 0x2FFFD}, {0x30000, 0x3FFFD},
};

// Code points outside the table count as one column, combining marks included.
size_t char_columns(uint32_t cp) {
    for (const auto& r : kWideRanges) {
        if (cp >= r[0] && cp <= r[1]) return 2;
    }
    return 1;
}

}  // namespace

size_t shown_columns(std::string_view text) {
    size_t columns = 0;
    for (size_t i = 0; i < text.size();) {
        const langstr::Utf8Char c = langstr::decode_utf8(text, i);
        // A byte that does not decode counts as one column and is stepped over alone, so the loop
        // moves on for any input.
        columns += c.length == 0 ? 1 : char_columns(c.cp);
        i += c.length == 0 ? 1 : c.length;
    }
    return columns;
}

std::string shown(std::string_view text) {
    std::string out;
    std::vector<std::string> word;
    for_each_shown(text, [&](std::string piece, bool blank) {
        // Only the space ends a word. Tabs and line breaks arrive here already escaped and belong
        // to the word around them. Blanks in a row are all kept, because an empty word adds
        // nothing between them.
        if (blank) {
            append_word(out, word);
            word.clear();
            out += ' ';
        } else {
            word.push_back(std::move(piece));
        }
    });
    // The last word has no blank after it to write it out.
    append_word(out, word);
    return out;
}

std::string shown_tail(std::string_view name, size_t width) {
    std::vector<std::string> pieces;
    for_each_shown(name, [&](std::string piece, bool) { pieces.push_back(std::move(piece)); });
    std::string out;
    size_t first = 0;
    if (pieces.size() > width) {
        out = "...";
        // The dots use three of the width: ten pieces at width 8 give "..." and the last five. At
        // width 3 or less no piece is kept. The width is compared with the number of pieces, not
        // with columns as in shown_middle.
        first = pieces.size() - (width > 3 ? width - 3 : 0);
    }
    for (size_t k = first; k < pieces.size(); ++k) out += pieces[k];
    return out;
}

std::string shown_middle(std::string_view name, size_t width) {
    std::vector<std::string> pieces;
    for_each_shown(name, [&](std::string piece, bool) { pieces.push_back(std::move(piece)); });
    // A character takes its columns, a \xNN piece its four per byte.
    const auto cols = [](const std::string& p) -> size_t { return shown_columns(p); };
    size_t columns = 0;
    for (const std::string& p : pieces) columns += cols(p);
    std::string out;
    if (columns <= width) {
        for (const std::string& p : pieces) out += p;
        return out;
    }
    // The dots' three columns are set aside before the rest is shared between beginning and end.
    const size_t keep = width > 3 ? width - 3 : 0;
    // The beginning gets at most half of keep, and the end gets all that the beginning left
    // unused. For two-column characters at width 10, keep is 7: the beginning takes one character
    // (2 of 3 columns), the end two (4 of the remaining 5), 9 columns with the dots.
    size_t head = 0, head_cols = 0;
    while (head < pieces.size() && head_cols + cols(pieces[head]) <= keep / 2) head_cols += cols(pieces[head++]);
    // The end grows backwards and stops at head, so no piece is written twice.
    size_t tail = pieces.size(), tail_cols = 0;
    while (tail > head && tail_cols + cols(pieces[tail - 1]) <= keep - head_cols) tail_cols += cols(pieces[--tail]);
    for (size_t k = 0; k < head; ++k) out += pieces[k];
    out += "...";
    for (size_t k = tail; k < pieces.size(); ++k) out += pieces[k];
    return out;
}

void say(const std::string& message) {
    // The line break is added after shown, which would turn it into \x0a; one inside the message
    // is shown that way, so a message stays on one line.
    const std::string line = "dbprint: " + shown(message) + "\n";
    write_error(line);
}

}  // namespace cli
