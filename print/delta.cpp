// The comparison of two printouts: both engines run in step, row by row, and
// only the lines in which they differ reach the report file.
#include "print/delta.h"

#include <cstring>

#include "core/output.h"
#include "engine/dispatch.h"
#include "engine/sections.h"

namespace {

constexpr uint8_t kCrLf[] = {'\r', '\n'};
constexpr uint8_t kRemovedMark[] = {'-', '-', ' '};

bool is_white(uint8_t c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; }

size_t trimmed(const uint8_t* p, size_t n) {
    while (n > 0 && is_white(p[n - 1])) --n;
    return n;
}

// A byte of a line; past its end the line counts as white space.
bool white_at(const uint8_t* p, size_t len, size_t i) { return i >= len || is_white(p[i]); }

bool same_line(const EngineState& a, const EngineState& b) {
    return a.line_len == b.line_len && std::memcmp(a.line, b.line, a.line_len) == 0;
}

uint16_t section_of(const EngineState& e) {
    return e.cursor.entry < run_list_size() ? run_list()[e.cursor.entry] : 0xFFFF;
}

// One database of the run: its engine and whether it can still advance.
// Every step first makes its engine the one in progress.
struct Side {
    EngineState& engine;
    bool more = true;

    void build() {
        use_engine(engine);
        build_row();
    }
    void advance() {
        use_engine(engine);
        more = advance_cursor();
    }
    // The row is rebuilt even when the end was reached: it is then the last.
    void advance_and_build() {
        use_engine(engine);
        more = advance_cursor();
        build_row();
    }
    uint16_t row() const { return engine.cursor.row; }
    uint16_t section() const { return section_of(engine); }
};

void write_added(const EngineState& e) { put_bytes(e.line, e.line_len); }

}  // namespace

void DeltaContext::save(const EngineState& second) {
    const uint16_t s = section_of(second);
    if (!is_heading_section(s)) return;
    if (second.cursor.row == 0 && s != 0 && !is_heading_section(static_cast<uint16_t>(s - 1))) count = 0;
    if (count >= kLines) return;
    Line& l = lines[count++];
    const size_t n = second.line_len < kLineBufSize ? second.line_len : kLineBufSize;
    std::memcpy(l.bytes, second.line, n);
    l.len = static_cast<uint8_t>(n);
    key = static_cast<uint16_t>(s + 1);
}

void DeltaContext::write(bool removed) {
    put_bytes(kCrLf, sizeof kCrLf);
    if (removed) put_bytes(kRemovedMark, sizeof kRemovedMark);
    for (size_t i = 0; i < count; ++i) put_bytes(lines[i].bytes, lines[i].len);
    count = 0;
    key = kNoKey;
}

void write_removed(const uint8_t* line, size_t len) {
    write_direct(kRemovedMark, sizeof kRemovedMark);
    write_direct(line, len);
}

void write_changed(const uint8_t* old_line, size_t m, const uint8_t* new_line, size_t n) {
    static constexpr uint8_t kLf = '\n';
    static constexpr uint8_t kBlanks[16] = {' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ',
                                            ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' '};
    flush_output();
    m = trimmed(old_line, m);
    n = trimmed(new_line, n);
    if (n == 0) {
        // The new line lost its value: the old one, marked as removed.
        write_direct(&kLf, 1);
        write_direct(kRemovedMark, sizeof kRemovedMark);
        write_direct(old_line, m);
        write_direct(&kLf, 1);
        return;
    }
    // Segments are fields with the blanks behind them; fields are apart by
    // at least two white-space characters at the same columns in both lines.
    const uint8_t* o = old_line;
    const uint8_t* w = new_line;
    size_t len = m < n ? m : n;
    for (unsigned segment = 1; len > 0; ++segment) {
        size_t k = 1;
        while (k < len && !(white_at(o, m, k) && white_at(w, n, k) && white_at(o, m, k + 1) && white_at(w, n, k + 1)))
            ++k;
        if (k < len) {
            while (k < len && white_at(o, m, k) && white_at(w, n, k)) ++k;
        }
        if (segment > 1 && std::memcmp(o, w, k) == 0) {
            for (size_t left = k; left > 0;) {
                size_t part = left < sizeof kBlanks ? left : sizeof kBlanks;
                write_direct(kBlanks, part);
                left -= part;
            }
        } else {
            write_direct(w, k);
        }
        o += k;
        w += k;
        len -= k;
        m -= k;
        n -= k;
    }
    if (n > 0) write_direct(w, n);
    write_direct(&kLf, 1);
}

bool compare_printouts(const DeltaTitle& title) {
    RunState& r = run();
    Side first{r.engines[0]};
    Side second{r.engines[1]};
    const EngineState& a = first.engine;
    const EngineState& b = second.engine;
    DeltaContext context;
    bool differs = false;

    // The title block, in the language of the second database.
    use_engine(second.engine);
    put_byte('\r');
    put_byte('\n');
    write_title(title);
    for (int i = 0; i < 2; ++i) put_bytes(kCrLf, sizeof kCrLf);

    if (!same_line(a, b)) {
        write_added(b);
        differs = true;
    }

    while (first.more || second.more) {
        first.build();
        second.build();

        context.save(b);

        // Rows found on one side only.
        while (first.row() != second.row() && first.more && second.more) {
            put_bytes(kCrLf, sizeof kCrLf);
            while (first.row() < second.row() && first.more) {
                if (context.key == first.section()) context.write(true);
                write_removed(a.line, a.line_len);
                differs = true;
                first.advance_and_build();
            }
            while (second.row() < first.row() && second.more) {
                if (context.key == second.section()) context.write(false);
                write_added(b);
                differs = true;
                second.advance_and_build();
            }
        }

        if (!same_line(a, b)) {
            if (context.key == second.section()) context.write(false);
            write_changed(a.line, a.line_len, b.line, b.line_len);
            differs = true;
        }

        first.advance();
        second.advance();
    }
    return differs;
}
