// An item record read where it lies (db_record) instead of copied into a
// buffer: it reads as the buffer of `capacity` bytes that db_rddtb would
// fill, the record cut to the buffer and every byte after it 0xFF.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>

#include "dbif/dbif.h"

struct RecordView {
    const uint8_t* bytes = nullptr;
    size_t size = 0;   // record bytes within the buffer
    size_t words = 0;  // 16-bit words of the buffer
    uint8_t r = 0;     // the record's count, 0 when it is absent

    static RecordView read(uint16_t item, uint16_t a, uint16_t b, size_t capacity) {
        const DbRecord rec = db_record(item, a, b);
        return RecordView{rec.bytes, std::min<size_t>(rec.size, capacity), capacity / 2, rec.count};
    }

    uint8_t byte(size_t i) const { return i < size ? bytes[i] : uint8_t{0xFF}; }
    // The little-endian word i.
    uint16_t word(size_t i) const {
        if (2 * i + 2 <= size) return static_cast<uint16_t>(bytes[2 * i] | bytes[2 * i + 1] << 8);
        return static_cast<uint16_t>(byte(2 * i) | byte(2 * i + 1) << 8);
    }
};
