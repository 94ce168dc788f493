// The comparison of two printouts: both engines run in step, row by row, and
// every difference goes to a sink as an event (print/delta_events.h); the
// text report is the sink that writes the report file.
#include "print/delta.h"

#include <cstring>
#include <string>

#include "engine/dispatch.h"
#include "engine/sections.h"
#include "print/delta_events.h"
#include "text/record_text.h"

namespace {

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
    DeltaSide from;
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

DeltaLine line_of(const EngineState& e) { return {e.line, e.line_len}; }

// Passes the differences to the sink, each after the section it belongs to.
class Emitter {
public:
    explicit Emitter(DeltaSink& sink) : sink_(sink) {}

    void row(DeltaKind kind, Side& side, const EngineState& first, const EngineState& second, bool first_line = false) {
        const uint16_t s = first_line ? run_list()[0] : side.section();
        enter_section(s, side);
        DeltaRow r{kind, s, first_line ? uint16_t{0} : side.row(), {}, {}};
        if (kind != DeltaKind::added) r.old_line = line_of(first);
        if (kind != DeltaKind::removed) r.new_line = line_of(second);
        FieldRange fields[kLineBufSize];
        if (kind == DeltaKind::changed && sink_.wants_fields()) {
            r.field_count =
                changed_fields(first.line, first.line_len, second.line, second.line_len, fields, kLineBufSize);
            r.fields = fields;
        }
        r.first_line = first_line;
        sink_.row(r);
        differs_ = true;
    }

    // The saved headings, when they introduce the section of the row that
    // follows; then the store is empty.
    void context(DeltaContext& c, Side& side, DeltaKind next) {
        if (c.key != side.section()) return;
        enter_section(side.section(), side);
        DeltaLine lines[DeltaContext::kLines];
        const size_t n = c.take(lines);
        sink_.context(lines, n, next);
    }

    bool differs() const { return differs_; }

private:
    // The title in the language of the database the lines come from; every
    // step makes its own engine current again.
    void enter_section(uint16_t s, Side& side) {
        if (s == section_) return;
        section_ = s;
        use_engine(side.engine);
        char title[kSectionTitleSize] = "";
        if (sink_.wants_titles()) section_title(s, title, sizeof title);
        sink_.section(s, title, side.from);
    }

    DeltaSink& sink_;
    uint16_t section_ = 0xFFFF;
    bool differs_ = false;
};

}  // namespace

void DeltaContext::save(const EngineState& second) {
    const uint16_t s = section_of(second);
    if (!is_context_section(s)) return;
    if (second.cursor.row == 0 && s != 0 && !is_context_section(static_cast<uint16_t>(s - 1))) count = 0;
    if (count >= kLines) return;
    Line& l = lines[count++];
    const size_t n = second.line_len < kLineBufSize ? second.line_len : kLineBufSize;
    std::memcpy(l.bytes, second.line, n);
    l.len = static_cast<uint8_t>(n);
    key = static_cast<uint16_t>(s + 1);
}

size_t DeltaContext::take(DeltaLine (&out)[kLines]) {
    const size_t n = count;
    for (size_t i = 0; i < n; ++i) out[i] = {lines[i].bytes, lines[i].len};
    count = 0;
    key = kNoKey;
    return n;
}

bool compare_printouts(RunState& r, const std::string& title, DeltaSink& sink) {
    Side first{r.engines[0], DeltaSide::first};
    Side second{r.engines[1], DeltaSide::second};
    const EngineState& a = first.engine;
    const EngineState& b = second.engine;
    DeltaContext context;
    Emitter emit(sink);

    use_engine(first.engine);
    const langstr::Charset first_set = database_charset();
    use_engine(second.engine);
    sink.charsets(first_set, database_charset());
    sink.title(reinterpret_cast<const uint8_t*>(title.data()), title.size());

    if (!same_line(a, b)) emit.row(DeltaKind::changed, second, a, b, true);

    while (first.more || second.more) {
        first.build();
        second.build();

        context.save(b);

        // Rows found on one side only.
        while (first.row() != second.row() && first.more && second.more) {
            sink.gap();
            while (first.row() < second.row() && first.more) {
                emit.context(context, first, DeltaKind::removed);
                emit.row(DeltaKind::removed, first, a, b);
                first.advance_and_build();
            }
            while (second.row() < first.row() && second.more) {
                emit.context(context, second, DeltaKind::added);
                emit.row(DeltaKind::added, second, a, b);
                second.advance_and_build();
            }
        }

        if (!same_line(a, b)) {
            emit.context(context, second, DeltaKind::changed);
            emit.row(DeltaKind::changed, second, a, b);
        }

        first.advance();
        second.advance();
    }
    sink.end(emit.differs());
    return emit.differs();
}
