// The bytes of the delta report, written into the open report file: the
// removed, added and changed lines and the title, context and gap lines
// around them.
#include "print/delta_text.h"

#include <string>

#include "core/output.h"

namespace {

constexpr uint8_t kCrLf[] = {'\r', '\n'};
const uint8_t* const kMark = reinterpret_cast<const uint8_t*>(kRemovedMark);
constexpr size_t kMarkLen = sizeof kRemovedMark - 1;

}  // namespace

void write_removed(const uint8_t* line, size_t len) {
    write_direct(kMark, kMarkLen);
    write_direct(line, len);
}

void write_changed(const uint8_t* old_line, size_t m, const uint8_t* new_line, size_t n) {
    flush_output();
    const std::string line = changed_line_text(old_line, m, new_line, n);
    write_direct(line.data(), line.size());
}

// CR LF, the title, an empty line.
void DeltaTextSink::title(const uint8_t* text, size_t len) {
    append_bytes(kCrLf, sizeof kCrLf);
    append_bytes(text, len);
    for (int i = 0; i < 2; ++i) append_bytes(kCrLf, sizeof kCrLf);
}

// Each group of rows found on one side only opens with CR LF.
void DeltaTextSink::gap() { append_bytes(kCrLf, sizeof kCrLf); }

// CR LF, "-- " before headings of a removed row, the heading lines.
void DeltaTextSink::context(const DeltaLine* lines, size_t count, DeltaKind next) {
    append_bytes(kCrLf, sizeof kCrLf);
    if (next == DeltaKind::removed) append_bytes(kMark, kMarkLen);
    for (size_t i = 0; i < count; ++i) append_bytes(lines[i].bytes, lines[i].len);
}

// Removed: "-- " and the old line; added: the new line; changed: the new
// line with the unchanged fields blanked, ended by LF. A changed first line
// is written whole.
void DeltaTextSink::row(const DeltaRow& r) {
    switch (r.kind) {
        case DeltaKind::removed: write_removed(r.old_line.bytes, r.old_line.len); break;
        case DeltaKind::added: append_bytes(r.new_line.bytes, r.new_line.len); break;
        case DeltaKind::changed:
            if (r.first_line)
                append_bytes(r.new_line.bytes, r.new_line.len);
            else
                write_changed(r.old_line.bytes, r.old_line.len, r.new_line.bytes, r.new_line.len);
            break;
    }
}
