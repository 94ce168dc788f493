// The lines of the delta report: the removed, added and changed lines and
// the title, context and gap lines around them, each part marked for the
// destination that shows it.
#include "print/delta_text.h"

#include <string>

#include "core/output.h"

namespace {

constexpr uint8_t kCrLf[] = {'\r', '\n'};
const uint8_t* const kMark = reinterpret_cast<const uint8_t*>(kRemovedMark);
constexpr size_t kMarkLen = sizeof kRemovedMark - 1;

}  // namespace

void DeltaText::part(DeltaPart part, DeltaSide side, const uint8_t* p, size_t n, const FieldRange* fields,
                     size_t count) {
    out_.begin(part, side, fields, count);
    out_.bytes(p, n);
    out_.end();
}

// CR LF, the title, an empty line.
void DeltaText::title(const uint8_t* text, size_t len) {
    out_.bytes(kCrLf, sizeof kCrLf);
    part(DeltaPart::title, DeltaSide::second, text, len);
    for (int i = 0; i < 2; ++i) out_.bytes(kCrLf, sizeof kCrLf);
}

// Each group of rows found on one side only opens with CR LF.
void DeltaText::gap() { out_.bytes(kCrLf, sizeof kCrLf); }

// CR LF, "-- " before headings of a removed row, the heading lines.
void DeltaText::context(const DeltaLine* lines, size_t count, DeltaKind next) {
    out_.bytes(kCrLf, sizeof kCrLf);
    out_.begin(DeltaPart::context, DeltaSide::second, nullptr, 0);
    if (next == DeltaKind::removed) out_.bytes(kMark, kMarkLen);
    for (size_t i = 0; i < count; ++i) out_.bytes(lines[i].bytes, lines[i].len);
    out_.end();
}

// Removed: "-- " and the old line; added: the new line; changed: the new
// line with the unchanged fields blanked, ended by LF, or, when the new
// line lost its value, the old one as removed. A changed first line is
// written whole.
void DeltaText::row(const DeltaRow& r) {
    switch (r.kind) {
        case DeltaKind::removed:
            out_.begin(DeltaPart::removed, DeltaSide::first, nullptr, 0);
            out_.bytes(kMark, kMarkLen);
            out_.bytes(r.old_line.bytes, r.old_line.len);
            out_.end();
            break;
        case DeltaKind::added: part(DeltaPart::added, DeltaSide::second, r.new_line.bytes, r.new_line.len); break;
        case DeltaKind::changed: {
            if (r.first_line) {
                part(DeltaPart::changed, DeltaSide::second, r.new_line.bytes, r.new_line.len, r.fields, r.field_count);
                break;
            }
            std::string& line = line_;
            changed_line_text(r.old_line.bytes, r.old_line.len, r.new_line.bytes, r.new_line.len, line);
            const auto* p = reinterpret_cast<const uint8_t*>(line.data());
            if (line.size() > kMarkLen && line[0] == '\n' && line.compare(1, kMarkLen, kRemovedMark) == 0)
                part(DeltaPart::removed, DeltaSide::first, p, line.size());
            else
                part(DeltaPart::changed, DeltaSide::second, p, line.size(), r.fields, r.field_count);
            break;
        }
    }
}

void ReportTextOut::bytes(const uint8_t* p, size_t n) { append_bytes(p, n); }
