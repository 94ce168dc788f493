// Open databases and their reads. A database is loaded whole into an image:
// the records sit in one byte arena, found through an open-addressing hash
// table keyed by (item, index1, index2); a read is one probe sequence and
// one copy, without allocation.
#include "cdbio/cdbio.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <memory>
#include <mutex>
#include <set>
#include <unordered_map>
#include <vector>

#include "cdbio/builder.h"
#include "cdbio/format.h"
#if defined(_WIN32) && !defined(NOMINMAX)
#define NOMINMAX
#endif
#include "dbif/run_lock.h"

#if defined(_WIN32)
#include <windows.h>
#endif

namespace cdbio {

namespace {

// Items whose two indexes the caller places into words 0 and 1 of the buffer.
constexpr uint16_t kKeyedItems[] = {83, 238};

constexpr bool is_keyed(uint16_t item) {
    for (uint16_t keyed : kKeyedItems) {
        if (item == keyed) return true;
    }
    return false;
}

constexpr uint64_t pack_key(uint16_t item, uint16_t i1, uint16_t i2) {
    return (uint64_t{item} << 32) | (uint64_t{i1} << 16) | i2;
}

class Image {
public:
    struct Slot {
        uint64_t key = kEmpty;
        size_t offset = 0;
        uint32_t size = 0;
        uint8_t count = 0;
    };
    static constexpr uint64_t kEmpty = ~uint64_t{0};

    Image() { devices.fill(0xFF); }

    bool add_record(uint16_t item, uint16_t i1, uint16_t i2, uint8_t count, const uint8_t* data, size_t size) {
        if (size > UINT32_MAX) return false;
        if ((used_ + 1) * 2 > slots_.size()) grow();
        Slot& s = slots_[index_of(pack_key(item, i1, i2))];
        if (s.key != kEmpty) return false;
        s.key = pack_key(item, i1, i2);
        s.offset = arena_.size();
        s.size = static_cast<uint32_t>(size);
        s.count = count;
        arena_.insert(arena_.end(), data, data + size);
        ++used_;
        return true;
    }

    const Slot* find(uint64_t key) const {
        if (slots_.empty()) return nullptr;
        const Slot& s = slots_[index_of(key)];
        return s.key == key ? &s : nullptr;
    }

    const uint8_t* bytes(const Slot& s) const { return arena_.data() + s.offset; }

    int64_t country_code = 0;
    std::array<uint8_t, 65536> devices;
    std::unordered_map<uint32_t, std::pair<uint16_t, uint16_t>> port_map;
    std::unordered_map<uint16_t, uint16_t> phy_ports;

private:
    // The slot holding key, or the empty slot where it would go (linear
    // probing from a Fibonacci hash of the key).
    size_t index_of(uint64_t key) const {
        size_t mask = slots_.size() - 1;
        size_t i = static_cast<size_t>((key * 0x9E3779B97F4A7C15ull) >> shift_);
        while (slots_[i].key != kEmpty && slots_[i].key != key) i = (i + 1) & mask;
        return i;
    }

    void grow() {
        std::vector<Slot> old = std::move(slots_);
        slots_.assign(std::max<size_t>(64, old.size() * 2), Slot{});
        shift_ = 64;
        for (size_t n = slots_.size(); n > 1; n >>= 1) --shift_;
        for (const Slot& s : old) {
            if (s.key != kEmpty) slots_[index_of(s.key)] = s;
        }
    }

    std::vector<Slot> slots_;  // power-of-two size, at most half full
    int shift_ = 64;
    size_t used_ = 0;
    std::vector<uint8_t> arena_;
};

constexpr uint32_t port_key(uint8_t slot, uint8_t port, uint8_t sub_port) {
    return (uint32_t{slot} << 16) | (uint32_t{port} << 8) | sub_port;
}

class ImageSink : public format::Sink {
public:
    explicit ImageSink(Image& image) : image_(image) {}
    bool record(uint16_t item, uint16_t i1, uint16_t i2, uint8_t count, const uint8_t* data, size_t size) override {
        return image_.add_record(item, i1, i2, count, data, size);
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
        return image_.port_map.emplace(port_key(slot, port, sub_port), std::pair{assigned, logical}).second;
    }
    bool phy_port(uint8_t slot, uint8_t position, uint16_t phy_port) override {
        return image_.phy_ports.emplace(static_cast<uint16_t>(slot << 8 | position), phy_port).second;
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

bool db_load(const std::string& path, DbBuilder& out, std::string& error) {
    DbBuilder loaded;
    format::BuilderSink sink(loaded);
    if (!format::read_file(path, sink, error)) return false;
    out = std::move(loaded);
    return true;
}

}  // namespace cdbio

using cdbio::selected;

int set_db_ptr(uint32_t database) {
    cdbio::RegistryLock lock;
    selected = cdbio::find_open(database);
    return selected != nullptr ? 1 : 0;
}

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
    const cdbio::Image::Slot* rec = selected ? selected->find(cdbio::pack_key(item, index1, index2)) : nullptr;
    size_t n = 0;
    if (rec != nullptr) {
        n = std::min<size_t>(rec->size, capacity);
        if (n > 0) std::memcpy(out, selected->bytes(*rec), n);
    }
    if (capacity > n) std::memset(out + n, 0xFF, capacity - n);
    return rec != nullptr ? rec->count : 0;
}

int db_rddtb_country_code() { return selected ? static_cast<int>(selected->country_code) : 0; }

uint8_t db_rddtb_device_typ(uint16_t number) { return selected ? selected->devices[number] : 0xFF; }

int db_calc_phy_to_log_port(uint8_t slot, uint8_t port, uint8_t sub_port, uint16_t out[2]) {
    if (selected == nullptr) return 0;
    auto it = selected->port_map.find(cdbio::port_key(slot, port, sub_port));
    if (it == selected->port_map.end()) return 0;
    out[0] = it->second.first;
    out[1] = it->second.second;
    return 1;
}

int db_calc_slot_relport_phyport(uint8_t slot, uint8_t position, uint16_t out[1]) {
    auto found = [&]() -> const uint16_t* {
        if (selected == nullptr) return nullptr;
        auto it = selected->phy_ports.find(static_cast<uint16_t>(slot << 8 | position));
        return it == selected->phy_ports.end() ? nullptr : &it->second;
    }();
    out[0] = found ? *found : 0xFFFF;
    return found ? 1 : 0;
}
