// The delta report's text: the consumer of the comparison's events that
// writes the exact bytes of the report file.
#pragma once

#include <cstddef>
#include <cstdint>

#include "print/delta_events.h"

// "-- " and the line, straight to the report file.
void write_removed(const uint8_t* line, size_t len);
// The change line of a pair: the new line with the fields that did not
// change blanked out, ended by a bare LF.
void write_changed(const uint8_t* old_line, size_t old_len, const uint8_t* new_line, size_t new_len);

class DeltaTextSink final : public DeltaSink {
public:
    void title(const uint8_t* text, size_t len) override;
    void section(uint16_t, const char*, DeltaSide) override {}
    void gap() override;
    void context(const DeltaLine* lines, size_t count, DeltaKind next) override;
    void row(const DeltaRow& r) override;
    void end(bool) override {}
    // The change line blanks the unchanged fields itself.
    bool wants_fields() const override { return false; }
};
