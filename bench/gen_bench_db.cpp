// Writes the benchmark database and its changed copy:
//   gen_bench_db SAMPLE_DB OUT_DB OUT_CHANGED_DB
//
// The benchmark database is the sample with boards of every port-table
// family in the slots, their port map and physical ports, devices 0..498,
// and a record for every key that a full or short printout reads: the keys
// are found by printing the database with the reads recorded (db_rddtb is
// and db_record are wrapped at link time) and adding each key that was missing, with the bytes
// of a sample record of the same item, until a printout reads no missing
// key. The changed copy has 2% of its records altered, removed or added.
// Everything is derived from the sample and fixed hashes, so the output is
// the same on every run of the same sources.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <map>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "cdbio/tools/builder.h"
#include "cdbio/tools/load.h"
#include "cdbio/lib/databases.h"
#include "dbprint.h"

namespace {

using Key = cdbio::DbBuilder::Key;

std::set<Key>* recording = nullptr;
constexpr uint16_t kKeyedItems[] = {83, 238};

bool is_keyed(uint16_t item) { return item == kKeyedItems[0] || item == kKeyedItems[1]; }

}  // namespace

extern "C" int __real_db_rddtb(uint16_t item, uint16_t i1, uint16_t i2, void* buffer, size_t capacity);

// The printout's reads come here first (--wrap=db_rddtb).
extern "C" int __wrap_db_rddtb(uint16_t item, uint16_t i1, uint16_t i2, void* buffer, size_t capacity) {
    if (recording != nullptr) {
        uint16_t a = i1, b = i2;
        if (is_keyed(item) && buffer != nullptr && capacity >= 4) {
            const auto* p = static_cast<const uint8_t*>(buffer);
            a = static_cast<uint16_t>(p[0] | p[1] << 8);
            b = static_cast<uint16_t>(p[2] | p[3] << 8);
        }
        recording->insert({item, a, b});
    }
    return __real_db_rddtb(item, i1, i2, buffer, capacity);
}

extern "C" DbRecord __real_db_record(uint16_t item, uint16_t i1, uint16_t i2);

// And the reads in place (--wrap=db_record).
extern "C" DbRecord __wrap_db_record(uint16_t item, uint16_t i1, uint16_t i2) {
    if (recording != nullptr) recording->insert({item, i1, i2});
    return __real_db_record(item, i1, i2);
}

namespace {

uint64_t mix(uint64_t x) {
    x += 0x9E3779B97F4A7C15ull;
    x = (x ^ (x >> 30)) * 0xBF58476D1CE4E5B9ull;
    x = (x ^ (x >> 27)) * 0x94D049BB133111EBull;
    return x ^ (x >> 31);
}

uint64_t key_hash(const Key& k) {
    return mix(uint64_t{std::get<0>(k)} << 32 | uint64_t{std::get<1>(k)} << 16 | std::get<2>(k));
}

// The boards: first the types whose ports the listed-port sections show,
// then the S0 boards, the 30-channel boards, and boards of named types
// without ports, so that the 120 logical ports 500..619 are all used.
constexpr uint16_t kBoardTypes[] = {9, 169, 15, 161, 177, 14,  235,  // slots 1..7: one port per position
                                    1, 26,  2,  25,  142, 144,       // slots 8..13: S0, two per port
                                    3, 146,                          // slots 14, 15: 30 channels
                                    4, 5,   6,  7,   8,   12,  13,  16, 23, 24, 134, 136};  // slots 16..27

struct Split {
    uint8_t positions;
    bool halves;       // port = position / 2, sub-port = position % 2
    bool single;       // port 0, sub-port = position
    uint8_t physical;  // physical ports (the S0 and 30-channel boards)
};

Split split_of(uint16_t type) {
    switch (type) {
        case 1:
        case 26: return {8, true, false, 4};
        case 2:
        case 25: return {4, true, false, 2};
        case 142:
        case 144: return {16, true, false, 8};
        case 3:
        case 146: return {30, false, true, 1};
        case 9:
        case 169: return {8, false, false, 0};
        case 15:
        case 161:
        case 177: return {4, false, false, 0};
        case 14: return {2, false, false, 0};
        case 235: return {1, false, false, 0};
        default: return {0, false, false, 0};
    }
}

void place_boards(cdbio::DbBuilder& b) {
    for (uint16_t slot = 0; slot < 28; ++slot) b.remove(424, slot, kNoIndex);
    b.port_maps.clear();
    b.phy_ports.clear();
    uint16_t logical = 500, entry = 0, phy = 0;
    uint8_t slot = 1;
    for (uint16_t type : kBoardTypes) {
        b.words(424, slot, kNoIndex, {type});
        const Split s = split_of(type);
        for (uint8_t pos = 0; pos < s.positions; ++pos) {
            uint8_t port = s.halves ? pos / 2 : s.single ? 0 : pos;
            uint8_t sub = s.halves ? pos % 2 : s.single ? pos : 0;
            bool subscriber = s.halves && sub == 0 && (type == 1 || type == 142 || type == 144);
            if (subscriber) {
                b.port_map(slot, port, sub, 1, entry++);
            } else if (logical < 620) {
                b.port_map(slot, port, sub, 1, logical++);
            } else {
                b.port_map(slot, port, sub, 0, 0);  // an unassigned channel
            }
        }
        for (uint8_t pos = 0; pos < s.physical; ++pos) b.phy_port(slot, pos, phy++);
        ++slot;
    }
}

void place_devices(cdbio::DbBuilder& b) {
    const uint8_t kTypes[] = {1, 2, 3, 4, 5, 6, 8, 10, 12, 20};
    for (uint16_t e = 0; e < 499; ++e) {
        if (e % 10 != 9) b.device(e, kTypes[e % 10]);
    }
}

// The keys that full and short printouts of b read.
std::set<Key> keys_read(const cdbio::DbBuilder& b, const std::string& scratch) {
    std::string error;
    uint32_t h = 0;
    if (!b.write(scratch, &error) || !cdbio::db_open(scratch, h, error)) {
        std::fprintf(stderr, "gen_bench_db: %s\n", error.c_str());
        std::exit(1);
    }
    std::set<Key> keys;
    recording = &keys;
    for (int mode : {0, 1}) PrintVOD(mode, h, "/dev/null");
    recording = nullptr;
    cdbio::db_close(h);
    std::remove(scratch.c_str());
    return keys;
}

// A record for a key the sample lacks: a sample record of the same item
// chosen by the key's hash (keyed items get the key in their first words),
// or one small word when the sample has none of that item.
cdbio::Record filler(const Key& k, const std::map<uint16_t, std::vector<cdbio::Record>>& by_item) {
    auto it = by_item.find(std::get<0>(k));
    if (it == by_item.end()) {
        auto v = static_cast<uint8_t>(key_hash(k) % 3);
        return cdbio::Record{1, {v, 0}};
    }
    cdbio::Record r = it->second[key_hash(k) % it->second.size()];
    if (is_keyed(std::get<0>(k)) && r.data.size() >= 4) {
        r.data[0] = static_cast<uint8_t>(std::get<1>(k));
        r.data[1] = static_cast<uint8_t>(std::get<1>(k) >> 8);
        r.data[2] = static_cast<uint8_t>(std::get<2>(k));
        r.data[3] = static_cast<uint8_t>(std::get<2>(k) >> 8);
    }
    return r;
}

// 1% of the records altered (one byte), 0.5% removed, and as many added
// under keys the base lacks.
cdbio::DbBuilder changed_copy(const cdbio::DbBuilder& base) {
    cdbio::DbBuilder c = base;
    for (const auto& [key, rec] : base.records) {
        uint64_t h = key_hash(key);
        if (h % 200 < 2) {
            std::vector<uint8_t>& d = c.records[key].data;
            if (d.empty()) continue;
            // The first words of a keyed record are its key: change its end.
            size_t at = is_keyed(std::get<0>(key)) ? d.size() - 1 : 0;
            d[at] = static_cast<uint8_t>(d[at] == 0xFF ? 0x01 : d[at] + 1);
        } else if (h % 200 == 2) {
            c.records.erase(key);
        } else if (h % 200 == 3) {
            Key added{std::get<0>(key), static_cast<uint16_t>(std::get<1>(key) ^ 0x4000), std::get<2>(key)};
            if (base.records.count(added) == 0) c.records[added] = rec;
        }
    }
    return c;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 4) {
        std::fprintf(stderr, "usage: gen_bench_db SAMPLE_DB OUT_DB OUT_CHANGED_DB\n");
        return 2;
    }
    const std::string out = argv[2], changed_out = argv[3];
    const std::string scratch = out + ".scratch-" + std::to_string(getpid());
    cdbio::DbBuilder b;
    std::string error;
    if (!cdbio::db_load(argv[1], b, error)) {
        std::fprintf(stderr, "gen_bench_db: %s\n", error.c_str());
        return 1;
    }
    std::map<uint16_t, std::vector<cdbio::Record>> by_item;
    for (const auto& [key, rec] : b.records) by_item[std::get<0>(key)].push_back(rec);
    place_boards(b);
    place_devices(b);

    int rounds = 0;
    for (;; ++rounds) {
        size_t added = 0;
        for (const Key& k : keys_read(b, scratch)) {
            if (b.records.count(k) == 0) {
                b.records.emplace(k, filler(k, by_item));
                ++added;
            }
        }
        if (added == 0) break;
        if (rounds == 50) {
            std::fprintf(stderr, "gen_bench_db: the printout still reads new keys after %d rounds\n", rounds);
            return 1;
        }
    }
    cdbio::DbBuilder c = changed_copy(b);
    if (!b.write(out, &error) || !c.write(changed_out, &error)) {
        std::fprintf(stderr, "gen_bench_db: %s\n", error.c_str());
        return 1;
    }
    std::printf(
        "gen_bench_db: %s: %zu records, %zu devices, %zu port map rows, %zu physical ports (%d rounds); "
        "%s: %zu records\n",
        out.c_str(), b.records.size(), b.devices.size(), b.port_maps.size(), b.phy_ports.size(), rounds,
        changed_out.c_str(), c.records.size());
    return 0;
}
