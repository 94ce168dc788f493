// Writes the two databases that the Windows test host prints:
//
//   win32_fixtures OUT_DIR [SAMPLE_DB]
//
// OUT_DIR/first.db is a byte copy of SAMPLE_DB (or, without one, a small
// database built here); OUT_DIR/changed.db is first.db with records changed,
// removed and added, so that a delta printout has lines of every kind;
// OUT_DIR/russian.db is first.db in Russian.
#include <cstdio>
#include <filesystem>
#include <string>

#include "cdbio/tools/builder.h"
#include "cdbio/tools/load.h"
#include "cdbio/lib/databases.h"

namespace {

int fail(const std::string& what) {
    std::fprintf(stderr, "win32_fixtures: %s\n", what.c_str());
    return 1;
}

// A small database when there is no sample: a language, settings, a few
// tables of records, devices and ports.
cdbio::DbBuilder small_db() {
    cdbio::DbBuilder b;
    b.words(10, 0, kNoIndex, {1});
    b.setting("country_code", 49);
    for (uint16_t i = 0; i < 40; ++i) {
        b.words(4, i, kNoIndex, {static_cast<uint16_t>(i % 4)});
        b.words(56, i, kNoIndex, {static_cast<uint16_t>(0x12F0 + i), 0xFFFF});
    }
    for (uint16_t d = 0; d < 8; ++d) b.device(d, static_cast<uint8_t>(d % 3));
    for (uint8_t slot = 1; slot < 4; ++slot) {
        for (uint8_t port = 0; port < 8; ++port) {
            b.port_map(slot, port, 0, 1, static_cast<uint16_t>(slot * 100 + port));
            b.phy_port(slot, port, static_cast<uint16_t>(slot * 16 + port));
        }
    }
    return b;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2 && argc != 3) return fail("usage: win32_fixtures OUT_DIR [SAMPLE_DB]");
    const std::string dir = argv[1];
    const std::string first = dir + "/first.db";
    std::string error;
    if (argc == 3) {
        std::error_code ec;
        std::filesystem::copy_file(argv[2], first, std::filesystem::copy_options::overwrite_existing, ec);
        if (ec) return fail(std::string("cannot copy ") + argv[2] + ": " + ec.message());
    } else if (!small_db().write(first, &error)) {
        return fail(error);
    }

    cdbio::DbBuilder b;
    if (!cdbio::db_load(first, b, error)) return fail(error);
    // Every 9th record changed in its first byte, every 23rd removed, and
    // for every 31st a copy under the next free first index.
    size_t n = 0;
    std::vector<cdbio::DbBuilder::Key> removed, copied;
    for (auto& [key, rec] : b.records) {
        ++n;
        if (n % 9 == 0 && !rec.data.empty()) rec.data[0] = static_cast<uint8_t>(rec.data[0] + 1);
        if (n % 23 == 0) removed.push_back(key);
        if (n % 31 == 0) copied.push_back(key);
    }
    for (const auto& key : copied) {
        auto [item, i1, i2] = key;
        for (uint32_t next = i1 + 1u; next < kNoIndex; ++next) {
            cdbio::DbBuilder::Key k{item, static_cast<uint16_t>(next), i2};
            if (b.records.count(k) == 0) {
                b.records[k] = b.records[key];
                break;
            }
        }
    }
    for (const auto& key : removed) b.records.erase(key);
    if (!b.devices.empty()) {
        auto& type = b.devices.begin()->second;
        type = static_cast<uint8_t>((type + 1) % 200);
    }
    if (!b.port_maps.empty()) b.port_maps.erase(b.port_maps.begin());
    if (!b.write(dir + "/changed.db", &error)) return fail(error);

    // russian.db: first.db in Russian (language slot 17), whose report is
    // ISO-8859-5.
    cdbio::DbBuilder russian;
    if (!cdbio::db_load(first, russian, error)) return fail(error);
    russian.words(10, 0, kNoIndex, {17});
    if (!russian.write(dir + "/russian.db", &error)) return fail(error);
    return 0;
}
