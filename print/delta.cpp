// The comparison of two printouts: both engines run in step, row by row, and
// only the lines in which they differ reach the report file.
#include "print/delta.h"

#include <cstring>
#include <new>

#include "dbif/dbif.h"
#include "engine/dispatch.h"
#include "engine/sections.h"
#include "print/output.h"
#include "text/text_tables.h"

namespace {

unsigned fail_countdown = 0;  // test hook: the allocation at which to fail
bool differs = false;

constexpr uint8_t kCrLf[] = {'\r', '\n'};
constexpr uint8_t kRemovedMark[] = {'-', '-', ' '};

bool is_white(uint8_t c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; }

size_t trimmed(const uint8_t* p, size_t n) {
    while (n > 0 && is_white(p[n - 1])) --n;
    return n;
}

// A byte of a line; past its end the line counts as white space.
bool white_at(const uint8_t* p, size_t len, size_t i) { return i >= len || is_white(p[i]); }

bool same_line(const delta_state& a, const delta_state& b) {
    return a.line_len == b.line_len && std::memcmp(a.line, b.line, a.line_len) == 0;
}

uint16_t section_of(const delta_state& r) { return run_list()[r.cursor.entry]; }

// One database of the run: its handle, its record and whether its engine
// can still advance.
struct Side {
    uint32_t db;
    delta_state& rec;
    bool more = true;

    void enter() {
        restore_state(rec);
        select_database(db);
    }
    void build() {
        enter();
        build_row();
        save_state(rec);
    }
    void advance() {
        enter();
        more = advance_cursor();
        save_state(rec);
    }
    // The row is rebuilt even when the end was reached: it is then the last.
    void advance_and_build() {
        enter();
        more = advance_cursor();
        build_row();
        save_state(rec);
    }
    uint16_t row() const { return rec.cursor.row; }
    uint16_t section() const { return section_of(rec); }
};

void write_added(const delta_state& r) {
    put_bytes(r.line, r.line_len);
    differs = true;
}

}  // namespace

void DeltaContext::save(const delta_state& second) {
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

void save_state(delta_state& record) {
    const size_t n = line_len < kLineBufSize ? line_len : kLineBufSize;
    std::memcpy(record.line, line_buf, n);
    record.line_len = static_cast<uint8_t>(n);
    record.cursor = section_cursor;
    record.search_index = search_index;
}

// The saved line goes back as it was, line endings included: a snapshot of
// line_buf, never longer than the buffer.
void restore_state(const delta_state& record) {
    const size_t n = record.line_len < kLineBufSize ? record.line_len : kLineBufSize;
    std::memcpy(line_buf, record.line, n);
    line_len = static_cast<uint8_t>(n);
    section_cursor = record.cursor;
    search_index = record.search_index;
}

delta_state* alloc_delta_state() {
    if (fail_countdown > 0 && --fail_countdown == 0) return nullptr;
    return new (std::nothrow) delta_state();
}

void free_delta_state(delta_state* record) { delete record; }

void fail_delta_allocation(unsigned nth) { fail_countdown = nth; }

bool last_delta_differs() { return differs; }
void set_last_delta_differs(bool d) { differs = d; }

void write_removed(const uint8_t* line, size_t len) {
    write_direct(kRemovedMark, sizeof kRemovedMark);
    write_direct(line, len);
    differs = true;
}

void write_changed(const uint8_t* old_line, size_t m, const uint8_t* new_line, size_t n) {
    static constexpr uint8_t kLf = '\n';
    static constexpr uint8_t kBlanks[16] = {' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ',
                                            ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' '};
    flush_output();
    differs = true;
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

bool run_delta(uint32_t first_db, uint32_t second_db, delta_state& first_rec, delta_state& second_rec,
               const DeltaTitle& title) {
    differs = false;
    Side first{first_db, first_rec};
    Side second{second_db, second_rec};
    DeltaContext context;

    // The title block, in the language of the second database.
    second.enter();
    put_byte('\r');
    put_byte('\n');
    write_title(title);
    for (int i = 0; i < 2; ++i) put_bytes(kCrLf, sizeof kCrLf);

    if (!same_line(first_rec, second_rec)) write_added(second_rec);

    while (first.more || second.more) {
        first.build();
        second.build();

        context.save(second_rec);

        // Rows found on one side only.
        while (first.row() != second.row() && first.more && second.more) {
            put_bytes(kCrLf, sizeof kCrLf);
            while (first.row() < second.row() && first.more) {
                if (context.key == first.section()) context.write(true);
                write_removed(first_rec.line, first_rec.line_len);
                first.advance_and_build();
            }
            while (second.row() < first.row() && second.more) {
                if (context.key == second.section()) context.write(false);
                write_added(second_rec);
                second.advance_and_build();
            }
        }

        if (!same_line(first_rec, second_rec)) {
            if (context.key == second.section()) context.write(false);
            write_changed(first_rec.line, first_rec.line_len, second_rec.line, second_rec.line_len);
        }

        first.advance();
        second.advance();
    }
    return differs;
}
