// The delta report's text: the consumer of the comparison's events that
// writes its lines. The rules live here once; where the bytes go, and how
// the marked parts look (plain, coloured, decoded), is the destination's.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "print/delta_events.h"

// The parts of the text that a destination may show apart. Bytes outside a
// part (the line endings around the title, before context and gaps) belong
// to none.
enum class DeltaPart : uint8_t {
    title,    // the title line
    context,  // the heading lines before a row ("-- " in front before a removed one)
    removed,  // "-- " and a line of the first database
    added,    // a line of the second database
    changed,  // the change line of a pair; fields mark the differing columns
};

// Where the text goes. Every part arrives as begin, its bytes in one or
// more pieces, and end; the side names the database its bytes come from.
class DeltaTextOut {
public:
    virtual ~DeltaTextOut() = default;
    virtual void bytes(const uint8_t* p, size_t n) = 0;
    virtual void begin(DeltaPart /*part*/, DeltaSide /*side*/, const FieldRange* /*fields*/, size_t /*count*/) {}
    virtual void end() {}
    // Whether the changed parts should carry their fields.
    virtual bool wants_fields() const { return false; }
};

// The text of the comparison's events, into out.
class DeltaText : public DeltaSink {
public:
    // Room for a change line is taken here, before the report is open.
    explicit DeltaText(DeltaTextOut& out) : out_(out) { line_.reserve(kChangeLineRoom); }
    void title(const uint8_t* text, size_t len) override;
    void section(uint16_t, const char*, DeltaSide) override {}
    void gap() override;
    void context(const DeltaLine* lines, size_t count, DeltaKind next) override;
    void row(const DeltaRow& r) override;
    void end(bool) override {}
    bool wants_fields() const override { return out_.wants_fields(); }
    bool wants_titles() const override { return false; }

private:
    void part(DeltaPart part, DeltaSide side, const uint8_t* p, size_t n, const FieldRange* fields = nullptr,
              size_t count = 0);

    // Two lines of at most 255 bytes, the mark and the line ends.
    static constexpr size_t kChangeLineRoom = 2 * 255 + 8;

    DeltaTextOut& out_;
    std::string line_;  // the change line being written
};

// The report file of the run in progress as the text's destination.
class ReportTextOut final : public DeltaTextOut {
public:
    void bytes(const uint8_t* p, size_t n) override;
};

// The delta report, written into the open report file.
class DeltaTextSink final : public DeltaText {
public:
    DeltaTextSink() : DeltaText(file_) {}

private:
    ReportTextOut file_;
};
