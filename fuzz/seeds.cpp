// Writes the seed corpora of the fuzz targets:
//   fuzz_seeds RAW_DIR STRUCTURED_DIR [DATABASE...]
// Each fixture database below, and each database file named, goes into
// RAW_DIR as file bytes and into STRUCTURED_DIR in the structured form.
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "cdbio/lib/databases.h"
#include "cdbio/tools/load.h"
#include "dbif/dbif.h"
#include "fuzz/support.h"

namespace {

using cdbio::DbBuilder;

DbBuilder with_language(uint8_t language) {
    DbBuilder b;
    std::vector<uint8_t> rec(68, 0);
    rec[0] = language;
    b.bytes(10, 0, kNoIndex, rec, 1);
    return b;
}

// The fixtures: small databases of the kinds the tests use.
std::vector<std::pair<std::string, DbBuilder>> fixtures() {
    std::vector<std::pair<std::string, DbBuilder>> out;
    out.emplace_back("empty", DbBuilder{});
    for (uint8_t lang : std::initializer_list<uint8_t>{1, 3, 27, 33, 34, 39, 255})
        out.emplace_back("language-" + std::to_string(lang), with_language(lang));

    DbBuilder boards;
    for (uint8_t slot = 1; slot < 27; ++slot) boards.words(424, slot, kNoIndex, {fuzz::kBoardTypes[slot % 15]});
    for (uint8_t slot = 1; slot < 27; ++slot) {
        for (uint8_t pos = 0; pos < 30; ++pos) {
            boards.port_map(slot, pos, 0, 1, static_cast<uint16_t>(500 + (slot * 7 + pos) % 125));
            boards.port_map(slot, pos / 2, pos % 2, 1, static_cast<uint16_t>(500 + (slot * 3 + pos) % 125));
            boards.phy_port(slot, pos, static_cast<uint16_t>(slot * 100 + pos));
        }
    }
    for (uint16_t dev = 0; dev < 64; ++dev) boards.device(dev, static_cast<uint8_t>(dev % 9));
    boards.setting("country_code", 49);
    for (uint16_t a = 0; a < 4; ++a) boards.words(577, a, kNoIndex, {1});
    out.emplace_back("boards", boards);

    // Every 64th key a printout reads, with generated contents.
    DbBuilder some;
    const auto& keys = fuzz::key_universe();
    for (size_t i = 0; i < keys.size(); i += 64) {
        std::vector<uint8_t> data(48);
        for (size_t j = 0; j < data.size(); ++j) data[j] = static_cast<uint8_t>((i + j) % 13);
        some.bytes(std::get<0>(keys[i]), std::get<1>(keys[i]), std::get<2>(keys[i]), data,
                   static_cast<uint8_t>(1 + i % 8));
    }
    some.setting("country_code", 1);
    out.emplace_back("some-keys", some);
    return out;
}

bool write_seed(const std::filesystem::path& path, const std::vector<uint8_t>& bytes) {
    if (fuzz::write_file(path.string(), bytes.data(), bytes.size())) return true;
    std::fprintf(stderr, "fuzz_seeds: cannot write %s\n", path.c_str());
    return false;
}

// A second database that differs a little from b: every seventh record is
// changed in its first byte, every eleventh removed.
DbBuilder varied(const DbBuilder& b) {
    DbBuilder v = b;
    size_t i = 0;
    for (auto it = v.records.begin(); it != v.records.end(); ++i) {
        if (i % 11 == 5) {
            it = v.records.erase(it);
            continue;
        }
        if (i % 7 == 3 && !it->second.data.empty()) it->second.data[0] ^= 0x01;
        ++it;
    }
    return v;
}

// b split by key order into databases whose structured inputs (with a
// varied second database) fit kStructuredMaxLen; each part keeps b's
// settings, devices and ports. Just b when it fits as it is.
std::vector<DbBuilder> parts_of(const DbBuilder& b) {
    if (fuzz::encode(b, varied(b)).size() <= fuzz::kStructuredMaxLen) return {b};
    DbBuilder frame = b;
    frame.records.clear();
    const size_t frame_size = fuzz::encode(frame, frame).size();
    std::vector<DbBuilder> parts;
    DbBuilder part = frame;
    // About the encoding of a record and its share of the changes, with room to spare.
    size_t size = frame_size;
    for (const auto& [key, rec] : b.records) {
        const size_t cost = (12 + rec.data.size()) * 5 / 4;
        if (size + cost > fuzz::kStructuredMaxLen * 3 / 4 && !part.records.empty()) {
            parts.push_back(part);
            part = frame;
            size = frame_size;
        }
        part.records.emplace(key, rec);
        size += cost;
    }
    parts.push_back(part);
    return parts;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: fuzz_seeds RAW_DIR STRUCTURED_DIR [DATABASE...]\n");
        return 2;
    }
    std::filesystem::path raw = argv[1], structured = argv[2];
    std::filesystem::create_directories(raw);
    std::filesystem::create_directories(structured);
    auto seeds = fixtures();
    for (int i = 3; i < argc; ++i) {
        DbBuilder b;
        std::string error;
        if (!cdbio::db_load(argv[i], b, error)) {
            std::fprintf(stderr, "fuzz_seeds: %s\n", error.c_str());
            return 1;
        }
        seeds.emplace_back(std::filesystem::path(argv[i]).stem().string(), b);
    }
    int bad = 0;
    for (const auto& [name, b] : seeds) {
        std::string db = fuzz::scratch_path(name + ".db"), error;
        if (!b.write(db, &error)) {
            std::fprintf(stderr, "fuzz_seeds: %s\n", error.c_str());
            ++bad;
            continue;
        }
        std::string bytes = fuzz::read_file(db);
        bad += !write_seed(raw / (name + ".db"), std::vector<uint8_t>(bytes.begin(), bytes.end()));
        bad += !write_seed(structured / (name + ".same"), fuzz::encode(b, b));
        bad += !write_seed(structured / (name + ".varied"), fuzz::encode(b, varied(b)));
        // A database too large for one structured input also goes in parts.
        std::vector<DbBuilder> parts = parts_of(b);
        for (size_t i = 0; parts.size() > 1 && i < parts.size(); ++i) {
            const std::string part = name + ".part-" + std::to_string(i);
            bad += !write_seed(structured / part, fuzz::encode(parts[i], varied(parts[i])));
        }
    }
    // Every key filled, in the structured form only (as a file it is large).
    bad += !write_seed(structured / "all-keys", fuzz::encode_fill_all(0x01, 48));
    std::printf("fuzz_seeds: %zu databases\n", seeds.size());
    return bad == 0 ? 0 : 1;
}
