// The delta report's text: the consumer of the comparison's events that
// writes the exact bytes of the report file.
#pragma once

#include "print/delta_events.h"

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
