// The b-tree walk and the record decode of the own reader, shared by its
// scans and by callers that decode the rows of a table in their own loop
// (the records of cdbio/lib/format.cpp), so that such a loop is inlined
// into the walk.
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "cdbio/sqlite/sqlite_reader.h"

namespace cdbio::sqlite_reader::detail {

inline constexpr size_t kHeaderSize = 100;
inline constexpr int kMaxDepth = 20;                 // b-tree levels, as SQLite allows
inline constexpr uint64_t kMaxRecordHeader = 98307;  // SQLite refuses longer record headers

// Page types.
inline constexpr uint8_t kIndexInterior = 0x02;
inline constexpr uint8_t kTableInterior = 0x05;
inline constexpr uint8_t kIndexLeaf = 0x0A;
inline constexpr uint8_t kTableLeaf = 0x0D;

inline uint32_t be16(const uint8_t* p) { return uint32_t{p[0]} << 8 | p[1]; }
inline uint32_t be32(const uint8_t* p) {
    return uint32_t{p[0]} << 24 | uint32_t{p[1]} << 16 | uint32_t{p[2]} << 8 | p[3];
}

// The reasons of a refusal: a file that SQLite refuses too, or one that
// this reader cannot read as SQLite would.
inline std::string damaged(const std::string& what) { return "cannot read (damaged file: " + what + ")"; }
inline std::string not_supported(const std::string& what) { return kNotSupported + what + ")"; }

// Reads a varint from [p, end). Returns the number of bytes used, 0 when the
// varint runs past end.
inline size_t get_varint(const uint8_t* p, const uint8_t* end, uint64_t& v) {
    // Most varints of a record are one byte: serial types and small sizes.
    if (p < end && p[0] < 0x80) {
        v = p[0];
        return 1;
    }
    v = 0;
    for (size_t i = 0; i < 9; ++i) {
        if (p + i >= end) return 0;
        if (i == 8) {
            v = (v << 8) | p[i];
            return 9;
        }
        v = (v << 7) | (p[i] & 0x7F);
        if ((p[i] & 0x80) == 0) return i + 1;
    }
    return 0;
}


// Reads a cell's payload size as SQLite's b-tree does: at most nine bytes of
// seven bits each (the ninth too), kept to 32 bits. Returns the number of
// bytes used, 0 when they run past end.
inline size_t get_payload_size(const uint8_t* p, const uint8_t* end, uint64_t& v) {
    if (p >= end) return 0;
    uint32_t n = p[0];
    size_t i = 0;
    if (n >= 0x80) {
        n &= 0x7F;
        do {
            if (p + ++i >= end) return 0;
            n = (n << 7) | (p[i] & 0x7F);
        } while (p[i] >= 0x80 && i < 8);
    }
    v = n;
    return i + 1;
}

// ---------------------------------------------------------------- b-trees

// One cell's payload, either in place in the image or gathered from its
// overflow chain.
struct Payload {
    const uint8_t* data = nullptr;
    size_t size = 0;
};

// Walks one b-tree, marking every page it uses (tree and overflow pages):
// a page met twice is a cycle or a shared page, and refused.
class Walker {
public:
    Walker(const Bytes& image, uint32_t page_size, uint32_t usable, uint32_t page_count, uint64_t length_limit,
           std::string& reason)
        : image_(image),
          page_size_(page_size),
          usable_(usable),
          page_count_(page_count),
          reason_(reason),
          used_(size_t{page_count} + 1, 0),
          max_local_table_(uint64_t{usable} - 35),
          max_local_index_((uint64_t{usable} - 12) * 64 / 255 - 23),
          min_local_((uint64_t{usable} - 12) * 32 / 255 - 23),
          length_limit_(length_limit),
          inline_table_(std::min(max_local_table_, length_limit)),
          inline_index_(std::min(max_local_index_, length_limit)) {}

    // Walks the tree at root; table trees carry rowids and records in their
    // leaves, index trees keys (records) in all their pages. A false result
    // of fn stops the walk (with an empty reason). fn is called as
    // fn(int64_t rowid, const Payload& payload) for every cell. Before fn,
    // a payload longer than length_limit_ (one that spills to overflow
    // pages) is given to long_fn(const Payload&), whose false result stops
    // the walk.
    template <class CellFn, class LongFn>
    bool walk(uint32_t root, bool table, CellFn&& fn, LongFn&& long_fn) {
        return page(root, table, 0, fn, long_fn);
    }

private:
    bool fail(const std::string& what) {
        reason_ = damaged(what);
        return false;
    }

    const uint8_t* use_page(uint32_t number) {
        if (number < 1 || number > page_count_) {
            fail("page number " + std::to_string(number) + " out of range");
            return nullptr;
        }
        if (used_[number]) {
            fail("page " + std::to_string(number) + " used twice");
            return nullptr;
        }
        used_[number] = 1;
        return image_.data() + size_t{number - 1} * page_size_;
    }

    template <class CellFn, class LongFn>
    bool page(uint32_t number, bool table, int depth, CellFn& fn, LongFn& long_fn) {
        if (depth >= kMaxDepth) return fail("b-tree deeper than " + std::to_string(kMaxDepth) + " levels");
        const uint8_t* p = use_page(number);
        if (p == nullptr) return false;
        const uint8_t* end = p + usable_;
        size_t h = number == 1 ? kHeaderSize : 0;
        uint8_t type = p[h];
        bool interior = type == kTableInterior || type == kIndexInterior;
        bool ok_type =
            table ? (type == kTableInterior || type == kTableLeaf) : (type == kIndexInterior || type == kIndexLeaf);
        if (!ok_type) return fail("page " + std::to_string(number) + " has page type " + std::to_string(type));
        size_t header = interior ? 12 : 8;
        uint32_t cells = be16(p + h + 3);
        size_t array_end = h + header + size_t{cells} * 2;
        if (array_end > usable_ || cells > (page_size_ - 8) / 6) {
            return fail("page " + std::to_string(number) + ": too many cells");
        }
        // SQLite leaves a page without cells only at a leaf root, or at an
        // interior page 1 while a tree shrinks.
        if (cells == 0 && (depth > 0 || (interior && number != 1))) {
            return fail("page " + std::to_string(number) + " has no cells");
        }
        for (uint32_t i = 0; i < cells; ++i) {
            size_t off = be16(p + h + header + size_t{i} * 2);
            if (off < array_end || off >= usable_) {
                return fail("page " + std::to_string(number) + ": cell offset out of range");
            }
            const uint8_t* c = p + off;
            if (interior) {
                if (end - c < 4) return fail("page " + std::to_string(number) + ": cell out of range");
                if (!page(be32(c), table, depth + 1, fn, long_fn)) return false;
                c += 4;
                if (table) continue;  // a table's interior cells hold only separator keys
            }
            uint64_t size = 0, rowid = 0;
            size_t n = get_payload_size(c, end, size);
            if (n == 0) return fail("page " + std::to_string(number) + ": cell out of range");
            c += n;
            if (table) {
                n = get_varint(c, end, rowid);
                if (n == 0) return fail("page " + std::to_string(number) + ": cell out of range");
                c += n;
            }
            // A payload within its page (the rule) is taken where it lies;
            // read_payload gathers one that spills.
            Payload payload;
            if (size <= (table ? inline_table_ : inline_index_) && size <= static_cast<uint64_t>(end - c)) {
                payload.data = c;
                payload.size = static_cast<size_t>(size);
            } else {
                if (!read_payload(c, end, size, table, payload)) return false;
                if (size > length_limit_ && !check_long(long_fn, payload)) return false;
            }
            if (!fn(static_cast<int64_t>(rowid), payload)) {
                reason_.clear();
                return false;
            }
        }
        if (interior) return page(be32(p + h + 8), table, depth + 1, fn, long_fn);
        return true;
    }

    // Out of the walk's loop: records over the length limit are rare.
    template <class LongFn>
    [[gnu::noinline, gnu::cold]] static bool check_long(LongFn& long_fn, const Payload& payload) {
        return long_fn(payload);
    }

    // The payload of size bytes starting at c, with its local part and
    // overflow chain as the page format divides them.
    bool read_payload(const uint8_t* c, const uint8_t* end, uint64_t size, bool table, Payload& out) {
        const uint64_t u = usable_;
        if (size > image_.size()) return fail("payload size " + std::to_string(size) + " beyond the file");
        const uint64_t max_local = table ? max_local_table_ : max_local_index_;
        const uint64_t min_local = min_local_;
        uint64_t local = size;
        if (size > max_local) {
            uint64_t k = min_local + (size - min_local) % (u - 4);
            local = k <= max_local ? k : min_local;
        }
        bool spills = local < size;
        if (static_cast<uint64_t>(end - c) < local + (spills ? 4 : 0)) return fail("cell payload out of range");
        if (!spills) {
            out.data = c;
            out.size = static_cast<size_t>(size);
            return true;
        }
        buffer_.assign(c, c + local);
        uint32_t next = be32(c + local);
        uint64_t left = size - local;
        while (left > 0) {
            const uint8_t* p = use_page(next);
            if (p == nullptr) return false;
            uint64_t n = left < u - 4 ? left : u - 4;
            buffer_.insert(buffer_.end(), p + 4, p + 4 + n);
            left -= n;
            uint32_t current = next;
            next = be32(p);
            if (left > 0 && !agrees_with_pointer_map(current, next)) return false;
        }
        out.data = buffer_.data();
        out.size = buffer_.size();
        return true;
    }

    // In a file with a pointer map (auto-vacuum), SQLite skips overflow
    // pages by the map: when the page after page ovfl is mapped as the next
    // page of its chain, SQLite takes it for the next page without reading
    // ovfl's pointer. A pointer that says otherwise is refused, for the two
    // would read different bytes.
    bool agrees_with_pointer_map(uint32_t ovfl, uint32_t next) {
        if (!pointer_map_) return true;
        const uint32_t per_map = usable_ / 5 + 1;
        const uint32_t pending = 0x40000000u / page_size_ + 1;
        auto map_page = [&](uint32_t n) {
            uint32_t m = (n - 2) / per_map * per_map + 2;
            return m == pending ? m + 1 : m;
        };
        uint32_t guess = ovfl + 1;
        while (guess <= page_count_ && (map_page(guess) == guess || guess == pending)) ++guess;
        if (guess > page_count_) return true;
        uint32_t map = map_page(guess);
        size_t entry = size_t{map - 1} * page_size_ + size_t{guess - map - 1} * 5;
        const uint8_t type = image_[entry];
        if (type < 1 || type > 5)
            return fail("pointer map entry of page " + std::to_string(guess) + " has type " + std::to_string(type));
        constexpr uint8_t kOverflow2 = 4;
        if (guess == next || type != kOverflow2 || be32(image_.data() + entry + 1) != ovfl) return true;
        return fail("overflow page " + std::to_string(ovfl) + " points to page " + std::to_string(next) +
                    ", its pointer map entry to page " + std::to_string(guess));
    }

    const Bytes& image_;
    uint32_t page_size_;
    uint32_t usable_;
    uint32_t page_count_;
    std::string& reason_;
    std::vector<uint8_t> used_;
    std::vector<uint8_t> buffer_;
    // The most payload that a cell holds in its page, of a table and of an
    // index tree, and the least that it holds when the rest spills.
    const uint64_t max_local_table_;
    const uint64_t max_local_index_;
    const uint64_t min_local_;
    // SQLite's length limit; payloads taken where they lie are within it
    // (the most payload taken so, of a table and of an index tree).
    const uint64_t length_limit_;
    const uint64_t inline_table_;
    const uint64_t inline_index_;

public:
    bool pointer_map_ = false;  // the file has a pointer map (auto-vacuum)
};

// ---------------------------------------------------------------- records

// The length in a record's body of a field of serial type st (below 0x80,
// one byte in the record header), or -1 for the reserved types 10 and 11.
inline constexpr std::array<int8_t, 0x80> kLength = [] {
    constexpr int8_t fixed[12] = {0, 1, 2, 3, 4, 6, 8, 8, 0, 0, -1, -1};
    std::array<int8_t, 0x80> t{};
    for (size_t st = 0; st < t.size(); ++st) t[st] = st < 12 ? fixed[st] : static_cast<int8_t>((st - 12) / 2);
    return t;
}();

// The integer of a field of an integer serial type st (1 to 6, 8, 9) at b:
// big-endian two's complement of 1, 2, 3, 4, 6 or 8 bytes, or the constants
// 0 and 1.
[[gnu::always_inline]] inline int64_t integer_value(uint64_t st, const uint8_t* b) {
    switch (st) {
        case 1: return static_cast<int8_t>(b[0]);
        case 2: return static_cast<int16_t>(be16(b));
        case 3: return static_cast<int32_t>(uint32_t{b[0]} << 24 | uint32_t{b[1]} << 16 | uint32_t{b[2]} << 8) >> 8;
        case 4: return static_cast<int32_t>(be32(b));
        case 5: return static_cast<int64_t>(static_cast<uint64_t>(static_cast<int16_t>(be16(b))) << 32 | be32(b + 2));
        case 6: return static_cast<int64_t>(uint64_t{be32(b)} << 32 | be32(b + 4));
        default: return st == 9;  // 8, 9
    }
}

// The length in a record's body of a field of an integer serial type (one
// byte in the record header), by serial type; 0x80 for any other type.
inline constexpr std::array<uint8_t, 0x100> kIntegerLength = [] {
    std::array<uint8_t, 0x100> t{};
    t.fill(0x80);
    for (size_t st : {1, 2, 3, 4, 5, 6, 8, 9}) t[st] = static_cast<uint8_t>(kLength[st]);
    return t;
}();

// The value of a field of serial type st whose len bytes start at b. Only
// the members that its type uses are stored. Inlined into the decoding loops:
// a call per field costs as much as the decoding.
[[gnu::always_inline]] inline void decode_value(uint64_t st, const uint8_t* b, uint64_t len, Value& v) {
    switch (st) {
        case 0: v = Value{}; break;
        case 1:
        case 2:
        case 3:
        case 4:
        case 5:
        case 6:
        case 8:
        case 9:
            v.type = Type::integer;
            v.integer = integer_value(st, b);
            break;
        case 7: {
            const uint64_t x = uint64_t{be32(b)} << 32 | be32(b + 4);
            v.type = Type::real;
            std::memcpy(&v.real, &x, sizeof x);
            break;
        }
        default:
            v.type = (st & 1) ? Type::text : Type::blob;
            v.data = b;
            v.size = static_cast<size_t>(len);
            break;
    }
}

// The start of a record: its serial types [types, types_end), its body from
// types_end. False when the header runs outside the payload.
inline bool record_header(const Payload& payload, const uint8_t*& types, const uint8_t*& types_end) {
    uint64_t header = 0;
    const size_t n = get_varint(payload.data, payload.data + payload.size, header);
    if (n == 0 || header < n || header > payload.size || header > kMaxRecordHeader) return false;
    types = payload.data + n;
    types_end = payload.data + header;
    return true;
}

// The next serial type at types and the length of its field, which must fit
// in the body's rest [body, end). False when either runs outside its part of
// the record.
inline bool next_field(const uint8_t*& types, const uint8_t* types_end, const uint8_t* body, const uint8_t* end,
                       uint64_t& st, uint64_t& len) {
    st = *types;
    if (st < 0x80) {
        ++types;
        const int8_t l = kLength[static_cast<size_t>(st)];
        if (l < 0) return false;
        len = static_cast<uint64_t>(l);
    } else {
        const size_t n = get_varint(types, types_end, st);
        if (n == 0) return false;
        types += n;
        if (st < 12) {
            const int8_t l = kLength[static_cast<size_t>(st)];
            if (l < 0) return false;
            len = static_cast<uint64_t>(l);
        } else {
            len = (st - 12) / 2;
        }
    }
    return static_cast<uint64_t>(end - body) >= len;
}
}  // namespace cdbio::sqlite_reader::detail

namespace cdbio::sqlite_reader {

template <class Fn>
bool Database::walk_rows(const RowPlan& plan, Fn&& fn, std::string& reason) const {
    detail::Walker walker(image_, page_size_, usable_, page_count_, length_limit_, reason);
    walker.pointer_map_ = detail::be32(image_.data() + 52) != 0;
    std::string bad;
    const bool ok = walker.walk(
        plan.root_, plan.table_tree_,
        [&](int64_t rowid, const detail::Payload& payload) { return fn(rowid, payload.data, payload.size); },
        [&](const detail::Payload& payload) { return !plan.too_long(payload.data, payload.size, bad); });
    if (!bad.empty()) reason = bad;
    return ok;
}

}  // namespace cdbio::sqlite_reader
