// Open databases and their reads. A database is loaded whole into an image:
// the records' bytes stay in the file's image (or sit in one arena), and
// their keys, places and counts in flat arrays in key order, eleven bytes a
// record, with an index by item and first index; a read is a look-up in
// that index, a search among the few keys it leaves, and one copy, without
// allocation. The records come in key order from the file as a rule, so the
// image is built by appending; files that store them in another order are
// sorted once at the end of the open.
#include "cdbio/lib/databases.h"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <set>
#include <vector>

#include "cdbio/lib/format.h"
#if defined(_WIN32) && !defined(NOMINMAX)
#define NOMINMAX
#endif
#include "dbif/run_lock.h"

#include "dbif/files.h"

#if defined(_WIN32)
#include <windows.h>
#else
#include <sys/stat.h>
#endif

namespace cdbio {

namespace {

// The identity of a file, to tell whether another name leads to it: its
// device and inode, or on Windows its volume's serial number and file index,
// both taken from the file opened.
struct FileId {
    bool known = false;
    uint64_t volume = 0, index = 0;
    bool operator==(const FileId& o) const { return known && o.known && volume == o.volume && index == o.index; }
};

#if defined(_WIN32)
std::wstring wide_of(const std::string& path) {
    std::wstring w;
    return dbif::detail::wide_name(path.c_str(), w) ? w : std::wstring();
}

std::string utf8_of(const std::wstring& w) {
    const int n = WideCharToMultiByte(CP_UTF8, 0, w.data(), static_cast<int>(w.size()), nullptr, 0, nullptr, nullptr);
    std::string out(n > 0 ? static_cast<size_t>(n) : 0, '\0');
    if (n > 0) WideCharToMultiByte(CP_UTF8, 0, w.data(), static_cast<int>(w.size()), out.data(), n, nullptr, nullptr);
    return out;
}
#endif

FileId file_id(const std::string& path) {
    FileId id;
#if defined(_WIN32)
    const std::wstring w = wide_of(path);
    if (w.empty()) return id;
    // A handle that only asks about the file: no access, every sharing.
    const HANDLE h = CreateFileW(w.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                 OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (h == INVALID_HANDLE_VALUE) return id;
    BY_HANDLE_FILE_INFORMATION info;
    if (GetFileType(h) == FILE_TYPE_DISK && GetFileInformationByHandle(h, &info)) {
        id.volume = info.dwVolumeSerialNumber;
        id.index = (uint64_t{info.nFileIndexHigh} << 32) | info.nFileIndexLow;
        id.known = true;
    }
    CloseHandle(h);
#else
    struct stat st;
    if (::stat(path.c_str(), &st) == 0) {
        id.volume = static_cast<uint64_t>(st.st_dev);
        id.index = static_cast<uint64_t>(st.st_ino);
        id.known = true;
    }
#endif
    return id;
}

// The full form of a name, as the system resolves it: on Windows the
// folder made absolute and trailing dots and blanks dropped (a name
// "x.db-wal." creates "x.db-wal"); elsewhere the name with its links
// resolved where it exists, which is where SQLite keeps the files beside it.
std::string full_path(const std::string& path) {
#if defined(_WIN32)
    const std::wstring w = wide_of(path);
    if (w.empty()) return path;
    const DWORD n = GetFullPathNameW(w.c_str(), 0, nullptr, nullptr);
    if (n == 0) return path;
    std::wstring full(n, L'\0');
    const DWORD got = GetFullPathNameW(w.c_str(), n, full.data(), nullptr);
    if (got == 0 || got >= n) return path;
    full.resize(got);
    return utf8_of(full);
#else
    // Freed also when the copy finds no memory.
    const std::unique_ptr<char, void (*)(void*)> resolved(::realpath(path.c_str(), nullptr), std::free);
    if (resolved == nullptr) return path;
    return std::string(resolved.get());
#endif
}

// The files SQLite keeps beside a database.
constexpr const char* kBesideSuffixes[] = {"-wal", "-journal", "-shm"};

// True when name ends with suffix (lower-case ASCII), letters compared
// without regard to case.
bool ends_with_folded(const std::string& name, const char* suffix) {
    const size_t n = std::strlen(suffix);
    if (name.size() <= n) return false;
    for (size_t i = 0; i < n; ++i) {
        char c = name[name.size() - n + i];
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        if (c != suffix[i]) return false;
    }
    return true;
}

}  // namespace

namespace {

// Items whose two indexes the caller places into words 0 and 1 of the buffer.
constexpr uint16_t kKeyedItems[] = {83, 238};

constexpr bool is_keyed(uint16_t item) {
    for (uint16_t keyed : kKeyedItems) {
        if (item == keyed) return true;
    }
    return false;
}

// Values by key in one flat array, in key order once finish() has run; a
// key and its value share a cache line.
template <class K, class V>
class FlatMap {
public:
    // Appends a pair; false for a key equal to the one appended just before.
    bool add(K key, const V& value) {
        if (!entries_.empty() && key <= entries_.back().key) {
            if (key == entries_.back().key) return false;
            sorted_ = false;
        }
        entries_.push_back(Entry{key, value});
        return true;
    }

    // Sorts the pairs when they came out of order; false when two share a key.
    bool finish() {
        if (sorted_) return true;
        std::sort(entries_.begin(), entries_.end(), [](const Entry& a, const Entry& b) { return a.key < b.key; });
        sorted_ = true;
        auto same = [](const Entry& a, const Entry& b) { return a.key == b.key; };
        return std::adjacent_find(entries_.begin(), entries_.end(), same) == entries_.end();
    }

    // The value of key, or null.
    const V* find(K key) const {
        auto it =
            std::lower_bound(entries_.begin(), entries_.end(), key, [](const Entry& e, K k) { return e.key < k; });
        return it != entries_.end() && it->key == key ? &it->value : nullptr;
    }

    struct Entry {
        K key;
        V value;
    };

private:
    std::vector<Entry> entries_;
    bool sorted_ = true;
};

constexpr uint32_t port_key(uint8_t slot, uint8_t port, uint8_t sub_port) {
    return (uint32_t{slot} << 16) | (uint32_t{port} << 8) | sub_port;
}

class Image {
public:
    struct Record {
        const uint8_t* bytes = nullptr;
        uint32_t size = 0;
        uint8_t count = 0;
    };

    Image() { devices.fill(0xFF); }

    FileId file;       // the database file the image was loaded from
    std::string path;  // its full name, beside which SQLite keeps its files

    // Appends a record under its key within its item (i1 << 16 | i2). The
    // usual one (of the item of the one before, after it in key order, its
    // bytes in the file image, room left) in a few stores; any other through
    // add_other.
    bool add_record(uint16_t item, uint32_t key, uint8_t count, const uint8_t* data, size_t size) {
        const uintptr_t at = reinterpret_cast<uintptr_t>(data) - within_begin_;  // wraps below the image
        if (item == last_item_ && key > last_key_ && at < within_limit_ && size < kLongSize &&
            at + size <= within_size_) {
            const size_t n = n_;
            if (n < cap_) {
                keys_[n] = key;
                places_[n] = Place{static_cast<uint32_t>(at), static_cast<uint16_t>(size), count};
                n_ = n + 1;
                last_key_ = key;
                return true;
            }
        }
        return add_other(item, key, count, data, size);
    }

    // Room for the records of a file of file_size bytes: all their bytes
    // (unless they stay in the file's image), and keys for as many records
    // as a file of small records holds. Untouched room takes address space
    // only.
    void reserve(uint64_t file_size) {
        arena_.first_block(static_cast<size_t>(std::min<uint64_t>(file_size, kMaxReserve)));
        grow(static_cast<size_t>(std::min<uint64_t>(file_size, kMaxIndexReserve) / kBytesPerRecord));
    }

    // Records within these bytes are not copied: the image is kept (keep).
    void rows_within(const uint8_t* begin, size_t size) {
        within_begin_ = reinterpret_cast<uintptr_t>(begin);
        within_size_ = size;
        within_limit_ = std::min<uintptr_t>(size, kFar);
        base_ = begin;
        arena_.first_block(0);
    }
    void keep(std::shared_ptr<const void> image) { kept_ = std::move(image); }

    // After the last row: sorts what came out of order and indexes the
    // records. Names the table that holds two rows with one key.
    const char* finish() {
        if (!sorted_ && !sort_records()) return "records";
        if (!port_map.finish()) return "port_map";
        if (!phy_ports.finish()) return "phy_ports";
        build_index();
        return nullptr;
    }

    // The record of a key, or one of count 0 (a record's count is 1 or
    // more): the item's index gives the records of its first index i1, and
    // the distance of i2 from the first of them its place, unless the second
    // indexes have gaps. Every item has a table (those without records the
    // empty one at 0), and keys_ has one key past the last record, so the
    // usual look-up takes no other branch.
    Record find(uint16_t item, uint16_t i1, uint16_t i2) const {
        if (item >= item_count_) return Record{};
        const ItemIndex& ix = items_[item];
        uint32_t begin = ix.begin, end = ix.end;
        // Beyond the table (or below lo): the records past it.
        const uint32_t at = uint32_t{i1} - ix.lo;  // wraps beyond last below lo
        if (at <= ix.last) {
            begin = first_of_[ix.table + at];
            end = first_of_[ix.table + at + 1];
        }
        const uint32_t key = uint32_t{i1} << 16 | i2;
        const uint32_t distance = key - keys_[begin];  // wraps below the first
        if (distance < end - begin && keys_[begin + size_t{distance}] == key)
            return record_at(begin + size_t{distance});
        return searched(key, begin, end);
    }

    int64_t country_code = 0;
    std::array<uint8_t, 65536> devices;
    FlatMap<uint32_t, std::pair<uint16_t, uint16_t>> port_map;  // by port_key
    FlatMap<uint16_t, uint16_t> phy_ports;                      // by slot << 8 | position

private:
    static constexpr uint32_t kNoItem = 0x10000;  // no item's number: before the first record
    static constexpr uint64_t kMaxReserve = uint64_t{64} << 20;
    // The index's room for the records of files up to the largest image
    // (1 GiB) where address space is plenty, so that it does not grow (and
    // hold two copies) on the way; 64 MiB of file where it is short.
    static constexpr uint64_t kMaxIndexReserve = sizeof(void*) >= 8 ? uint64_t{1} << 30 : kMaxReserve;
    static constexpr size_t kBytesPerRecord = 16;  // about the smallest record of a file, with its cell

    // Where a record's bytes are: at offset at of the file image, size of
    // them; or, with kFar set in at, in far_[at & ~kFar] (bytes copied, or
    // more than a place's size holds). Packed: seven bytes.
    struct [[gnu::packed]] Place {
        uint32_t at;
        uint16_t size;
        uint8_t count;
    };
    static_assert(sizeof(Place) == 7);
    struct Far {
        const uint8_t* bytes;
        uint32_t size;
    };
    static constexpr uint32_t kFar = uint32_t{1} << 31;
    static constexpr uint16_t kLongSize = 0xFFFF;

    // The append of a record that add_record does not take: a new item, a
    // key out of order or taken, bytes outside the file image or too many
    // for a place, or no room left.
    [[gnu::noinline]] bool add_other(uint16_t item, uint32_t key, uint8_t count, const uint8_t* data, size_t size) {
        if (size > UINT32_MAX) return false;
        if (n_ == 0 || item != last_item_) {
            if (n_ != 0 && item < last_item_) sorted_ = false;
            runs_.push_back(Run{item, static_cast<uint32_t>(n_)});
        } else if (key <= last_key_) {
            if (key == last_key_) return false;
            sorted_ = false;
        }
        if (n_ == cap_) grow(std::max<size_t>(2 * cap_, 64));
        keys_[n_] = key;
        places_[n_] = place_of(data, size, count);
        ++n_;
        last_item_ = item;
        last_key_ = key;
        return true;
    }

    Place place_of(const uint8_t* data, size_t size, uint8_t count) {
        // Bytes within the file image stay there; others are copied.
        const uintptr_t at = reinterpret_cast<uintptr_t>(data) - within_begin_;
        const bool within = within_begin_ != 0 && reinterpret_cast<uintptr_t>(data) >= within_begin_ &&
                            at <= within_size_ && size <= within_size_ - at;
        if (within && size < kLongSize && at < kFar) {
            return Place{static_cast<uint32_t>(at), static_cast<uint16_t>(size), count};
        }
        const uint8_t* bytes = within || size == 0 ? data : arena_.append(data, size);
        far_.push_back(Far{bytes, static_cast<uint32_t>(size)});
        return Place{kFar | static_cast<uint32_t>(far_.size() - 1), kLongSize, count};
    }

    // Room for n records in all; the records so far are moved there, one
    // array after the other, so that a growth holds one old array at most.
    // Should the second allocation fail, the keys merely have more room.
    void grow(size_t n) {
        if (n <= cap_) return;
        auto keys = std::make_unique_for_overwrite<uint32_t[]>(n);
        if (n_ > 0) std::memcpy(keys.get(), keys_.get(), n_ * sizeof(uint32_t));
        keys_ = std::move(keys);
        auto places = std::make_unique_for_overwrite<Place[]>(n);
        if (n_ > 0) std::memcpy(places.get(), places_.get(), n_ * sizeof(Place));
        places_ = std::move(places);
        cap_ = n;
    }

    Record record_at(size_t found) const {
        const Place& place = places_[found];
        const uint32_t at = place.at;
        if (at & kFar) {
            const Far& f = far_[at & ~kFar];
            return Record{f.bytes, f.size, place.count};
        }
        return Record{base_ + at, place.size, place.count};
    }

    // The record of key among the keys [begin, end) of one item by binary
    // search, out of line so that the direct path of find stays small.
    [[gnu::noinline]] Record searched(uint32_t key, size_t begin, size_t end) const {
        if (begin >= end) return Record{};
        const uint32_t* first = keys_.get() + begin;
        const uint32_t* last = keys_.get() + end;
        const uint32_t* it = std::lower_bound(first, last, key);
        return it != last && *it == key ? record_at(static_cast<size_t>(it - keys_.get())) : Record{};
    }

    // Puts records that came out of order into key order, one run per item;
    // false when two share a key.
    bool sort_records() {
        const size_t n = n_;
        std::vector<uint64_t> order(n);  // item << 32 | key, then the position
        for (size_t r = 0; r < runs_.size(); ++r) {
            const size_t e = r + 1 < runs_.size() ? runs_[r + 1].begin : n;
            for (size_t k = runs_[r].begin; k < e; ++k) order[k] = uint64_t{runs_[r].item} << 32 | keys_[k];
        }
        std::vector<uint32_t> position(n);
        for (size_t k = 0; k < n; ++k) position[k] = static_cast<uint32_t>(k);
        std::sort(position.begin(), position.end(), [&](uint32_t a, uint32_t b) { return order[a] < order[b]; });
        auto keys = std::make_unique_for_overwrite<uint32_t[]>(n);
        auto places = std::make_unique_for_overwrite<Place[]>(n);
        runs_.clear();
        for (size_t k = 0; k < n; ++k) {
            const uint64_t full = order[position[k]];
            if (k > 0 && full == order[position[k - 1]]) return false;
            const auto item = static_cast<uint16_t>(full >> 32);
            if (runs_.empty() || runs_.back().item != item) runs_.push_back(Run{item, static_cast<uint32_t>(k)});
            keys[k] = static_cast<uint32_t>(full);
            places[k] = places_[position[k]];
        }
        keys_ = std::move(keys);
        places_ = std::move(places);
        cap_ = n;
        sorted_ = true;
        return true;
    }

    // An item's records [begin, end). first_of_[table + i1 - lo] is the
    // position of the first record with first index i1 or above, for i1 from
    // lo to lo + last + 1; records with first indexes beyond (a few far from
    // the others) begin at position begin. Sixteen bytes, so that an item's
    // place is a shift.
    struct ItemIndex {
        uint32_t begin = 0, end = 0;
        uint32_t table = 0;  // the empty table
        uint16_t lo = 0, last = 0;
    };

    static uint16_t index1_of(uint32_t key) { return static_cast<uint16_t>(key >> 16); }

    void build_index() {
        // One key past the last record, read (and never matched) by a
        // look-up whose records are none at the end.
        if (n_ == cap_) grow(n_ + 1);
        keys_[n_] = 0;
        const size_t n = n_;
        auto end_of = [&](size_t run) { return run + 1 < runs_.size() ? runs_[run + 1].begin : n; };
        // A table per item of at most about two words per record, whatever
        // the file holds, from the lowest first index on; made in one piece,
        // so that no growth holds two copies of it. Before them the empty
        // table of items without records.
        auto span_of = [&](size_t b, size_t e) {
            return static_cast<uint32_t>(
                std::min<size_t>(index1_of(keys_[e - 1]) - index1_of(keys_[b]) + 1u, 2 * (e - b) + 4));
        };
        size_t words = 2;
        for (size_t run = 0; run < runs_.size(); ++run) words += size_t{span_of(runs_[run].begin, end_of(run))} + 1;
        first_of_ = std::make_unique_for_overwrite<uint32_t[]>(words);
        first_of_[0] = first_of_[1] = 0;
        item_count_ = runs_.empty() ? 0 : size_t{runs_.back().item} + 1;
        items_.assign(item_count_, ItemIndex{});
        size_t w = 2;
        for (size_t run = 0; run < runs_.size(); ++run) {
            const size_t b = runs_[run].begin, e = end_of(run);
            ItemIndex& ix = items_[runs_[run].item];
            ix.end = static_cast<uint32_t>(e);
            const uint32_t lo = index1_of(keys_[b]);
            const uint32_t span = span_of(b, e);
            ix.table = static_cast<uint32_t>(w);
            ix.lo = static_cast<uint16_t>(lo);
            ix.last = static_cast<uint16_t>(span - 1);
            // table[k]: the first record of first index lo + k or above.
            uint32_t* table = first_of_.get() + w;
            uint32_t k = 0;
            size_t r = b;
            for (; r < e; ++r) {
                const uint32_t i = index1_of(keys_[r]) - lo;
                if (i >= span) break;
                while (k <= i) table[k++] = static_cast<uint32_t>(r);
            }
            while (k <= span) table[k++] = static_cast<uint32_t>(r);
            ix.begin = static_cast<uint32_t>(r);
            w += size_t{span} + 1;
        }
        runs_.clear();
        runs_.shrink_to_fit();
    }

    // The records in key order: per record its key within its item
    // (i1 << 16 | i2), its place and its count; the items' runs of them as
    // they came.
    struct Run {
        uint16_t item;
        uint32_t begin;
    };
    std::unique_ptr<uint32_t[]> keys_;
    std::unique_ptr<Place[]> places_;
    size_t n_ = 0, cap_ = 0;                       // records, and room for them
    uint32_t last_item_ = kNoItem, last_key_ = 0;  // those of the last record
    std::vector<Far> far_;
    std::vector<Run> runs_;
    bool sorted_ = true;
    std::vector<ItemIndex> items_;  // by item
    size_t item_count_ = 0;
    std::unique_ptr<uint32_t[]> first_of_;
    // The bytes of records copied, in blocks that never move.
    class Arena {
    public:
        // The size of the first block (0: as the first record needs).
        void first_block(size_t n) { first_ = n; }
        const uint8_t* append(const uint8_t* p, size_t n) {
            if (n > room_) {
                const size_t size = std::max({n, first_, kBlock});
                first_ = 0;
                blocks_.emplace_back(new uint8_t[size]);
                at_ = blocks_.back().get();
                room_ = size;
            }
            uint8_t* to = at_;
            std::memcpy(to, p, n);
            at_ += n;
            room_ -= n;
            return to;
        }

    private:
        static constexpr size_t kBlock = 64 * 1024;
        std::vector<std::unique_ptr<uint8_t[]>> blocks_;
        uint8_t* at_ = nullptr;
        size_t room_ = 0;
        size_t first_ = 0;
    };

    Arena arena_;
    // The file image that records point into, kept while the image is.
    std::shared_ptr<const void> kept_;
    uintptr_t within_begin_ = 0, within_size_ = 0;
    uintptr_t within_limit_ = 0;  // within_size_, at most kFar
    const uint8_t* base_ = nullptr;
};

class ImageSink : public format::Sink {
public:
    explicit ImageSink(Image& image) : image_(image) {}
    bool record(uint16_t item, uint16_t i1, uint16_t i2, uint8_t count, const uint8_t* data, size_t size) override {
        return image_.add_record(item, uint32_t{i1} << 16 | i2, count, data, size);
    }
    bool setting(const std::string& name, int64_t value) override {
        if (!names_.insert(name).second) return false;
        if (name == format::kCountryCode) image_.country_code = value;
        return true;
    }
    bool device(uint16_t number, uint8_t type) override {
        if (image_.devices[number] != 0xFF) return false;
        image_.devices[number] = type;
        return true;
    }
    bool port_map(uint8_t slot, uint8_t port, uint8_t sub_port, uint16_t assigned, uint16_t logical) override {
        return image_.port_map.add(port_key(slot, port, sub_port), std::pair{assigned, logical});
    }
    bool phy_port(uint8_t slot, uint8_t position, uint16_t phy_port) override {
        return image_.phy_ports.add(static_cast<uint16_t>(slot << 8 | position), phy_port);
    }
    void expect(uint64_t file_size) override { image_.reserve(file_size); }
    void rows_within(const uint8_t* begin, size_t size) override { image_.rows_within(begin, size); }
    void keep(std::shared_ptr<const void> image) override { image_.keep(std::move(image)); }
    const char* finish() override { return image_.finish(); }
    bool restart() override {
        image_ = Image{};
        names_.clear();
        return true;
    }

private:
    Image& image_;
    std::set<std::string> names_;
};

// The registry's own lock: databases open while a print reads, so every
// look-up and change of the slots holds it.
#if defined(_WIN32)
class RegistryLock {
public:
    RegistryLock() { AcquireSRWLockExclusive(&lock_); }
    ~RegistryLock() { ReleaseSRWLockExclusive(&lock_); }
    RegistryLock(const RegistryLock&) = delete;
    RegistryLock& operator=(const RegistryLock&) = delete;

private:
    static inline SRWLOCK lock_ = SRWLOCK_INIT;
};
#else
class RegistryLock {
public:
    RegistryLock() : guard_(mutex_) {}

private:
    static inline std::mutex mutex_;
    std::lock_guard<std::mutex> guard_;
};
#endif

// The open databases. The low bits of a handle index the slot array and the
// slot keeps the whole handle, so a look-up is one index and one compare.
// Handles count up from 1 and skip those whose slot is taken: a handle is
// not reused while open, and a closed one matches again only after 2^32
// opens. The array is kept at most half full, so a free handle is near.
struct Slot {
    uint32_t handle = 0;
    std::unique_ptr<Image> image;
};
std::vector<Slot> slots(16);
size_t open_count = 0;
uint32_t next_handle = 1;
// The database that reads address: set by set_db_ptr and cleared by a close
// (both under the registry lock), read by a print under the run lock.
const Image* selected = nullptr;

Slot& slot_of(uint32_t handle) { return slots[handle & (slots.size() - 1)]; }

const Image* find_open(uint32_t handle) {
    const Slot& slot = slot_of(handle);
    return handle != 0 && slot.handle == handle ? slot.image.get() : nullptr;
}

// Doubles the array; handles apart in the smaller one stay apart.
void grow_slots() {
    std::vector<Slot> bigger(slots.size() * 2);
    for (Slot& slot : slots) {
        if (slot.handle != 0) bigger[slot.handle & (bigger.size() - 1)] = std::move(slot);
    }
    slots.swap(bigger);
}

}  // namespace

bool db_open(const std::string& path, uint32_t& handle, std::string& error) {
    auto image = std::make_unique<Image>();
    ImageSink sink(*image);
    if (!format::read_file(path, sink, error)) return false;
    image->file = file_id(path);
    image->path = full_path(path);
    RegistryLock lock;
    if ((open_count + 1) * 2 > slots.size()) grow_slots();
    while (next_handle == 0 || slot_of(next_handle).handle != 0) ++next_handle;
    handle = next_handle++;
    slot_of(handle) = Slot{handle, std::move(image)};
    ++open_count;
    return true;
}

void db_close(uint32_t handle) {
    // Declared first, so freed last: after both locks are released.
    std::unique_ptr<Image> closed;
    // No print runs while one of its databases goes.
    RunLock run;
    RegistryLock lock;
    if (find_open(handle) == nullptr) return;
    Slot& slot = slot_of(handle);
    if (selected == slot.image.get()) selected = nullptr;
    closed = std::move(slot.image);
    slot.handle = 0;
    --open_count;
}

size_t db_open_count() {
    RegistryLock lock;
    return open_count;
}

}  // namespace cdbio

using cdbio::selected;

int db_names_own_file(uint32_t database, const char* path) {
    if (path == nullptr) return 0;
    cdbio::FileId db;
    std::string db_path;
    {
        cdbio::RegistryLock lock;
        const cdbio::Image* image = cdbio::find_open(database);
        if (image == nullptr) return 0;
        db = image->file;
        db_path = image->path;
    }
    // The file at path, whatever name leads to it: the database's own, or
    // one of the files beside it that exist now.
    const cdbio::FileId id = cdbio::file_id(path);
    if (id.known) {
        if (id == db) return 1;
        for (const char* suffix : cdbio::kBesideSuffixes) {
            if (id == cdbio::file_id(db_path + suffix)) return 1;
        }
    }
    // A file beside the database that does not exist yet: a name that ends
    // with a suffix of them, in any case, after a name of the database.
    const std::string p = cdbio::full_path(path);
    for (const char* suffix : cdbio::kBesideSuffixes) {
        if (cdbio::ends_with_folded(p, suffix) && cdbio::file_id(p.substr(0, p.size() - std::strlen(suffix))) == db)
            return 1;
    }
    return 0;
}

int set_db_ptr(uint32_t database) {
    cdbio::RegistryLock lock;
    selected = cdbio::find_open(database);
    return selected != nullptr ? 1 : 0;
}

const void* db_selection() { return selected; }

void db_reselect(const void* selection) { selected = static_cast<const cdbio::Image*>(selection); }

int db_rddtb(uint16_t item, uint16_t index1, uint16_t index2, void* buffer, size_t capacity) {
    if (buffer == nullptr) capacity = 0;
    auto* out = static_cast<uint8_t*>(buffer);
    if (cdbio::is_keyed(item)) {
        // The key words of the caller; bytes the buffer lacks count as 0xFF.
        uint8_t key[4] = {0xFF, 0xFF, 0xFF, 0xFF};
        if (capacity > 0) std::memcpy(key, out, std::min<size_t>(capacity, sizeof key));
        index1 = static_cast<uint16_t>(key[0] | key[1] << 8);
        index2 = static_cast<uint16_t>(key[2] | key[3] << 8);
    }
    const cdbio::Image::Record rec =
        selected != nullptr ? selected->find(item, index1, index2) : cdbio::Image::Record{};
    const bool found = rec.count != 0;
    size_t n = 0;
    if (found) {
        n = std::min<size_t>(rec.size, capacity);
        if (n > 0) std::memcpy(out, rec.bytes, n);
    }
    if (capacity > n) std::memset(out + n, 0xFF, capacity - n);
    return found ? rec.count : 0;
}

DbRecord db_record(uint16_t item, uint16_t index1, uint16_t index2) {
    if (selected == nullptr) return DbRecord{nullptr, 0, 0};
    const cdbio::Image::Record rec = selected->find(item, index1, index2);
    return DbRecord{rec.bytes, rec.size, rec.count};
}

int db_rddtb_country_code() { return selected ? static_cast<int>(selected->country_code) : 0; }

uint8_t db_rddtb_device_typ(uint16_t number) { return selected ? selected->devices[number] : 0xFF; }

int db_calc_phy_to_log_port(uint8_t slot, uint8_t port, uint8_t sub_port, uint16_t out[2]) {
    if (selected == nullptr) return 0;
    const auto* found = selected->port_map.find(cdbio::port_key(slot, port, sub_port));
    if (found == nullptr) return 0;
    out[0] = found->first;
    out[1] = found->second;
    return 1;
}

int db_calc_slot_relport_phyport(uint8_t slot, uint8_t position, uint16_t out[1]) {
    const uint16_t* found = selected ? selected->phy_ports.find(static_cast<uint16_t>(slot << 8 | position)) : nullptr;
    out[0] = found ? *found : 0xFFFF;
    return found ? 1 : 0;
}
