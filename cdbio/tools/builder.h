// Writes database files in the cdbio format, for tests and tools.
//
//   DbBuilder b;
//   b.words(10, 0, kNoIndex, {1});          // item 10: language slot 1
//   b.setting("country_code", 49);
//   b.write("/tmp/x.db");
#pragma once

#include <cstdint>
#include <initializer_list>
#include <map>
#include <string>
#include <tuple>
#include <vector>

#include "dbif/dbif.h"

namespace cdbio {

// The largest database file that is built: the largest the reader reads.
inline constexpr uint64_t kMaxImageSize = uint64_t{1} << 30;

struct Record {
    uint8_t count = 1;
    std::vector<uint8_t> data;
};

class DbBuilder {
public:
    using Key = std::tuple<uint16_t, uint16_t, uint16_t>;  // item, index1, index2

    // A record of raw bytes with an explicit count (1..255).
    DbBuilder& bytes(uint16_t item, uint16_t i1, uint16_t i2, std::vector<uint8_t> data, uint8_t count);
    // A record of little-endian words; the count defaults to the number of
    // words (at least 1, at most 255).
    DbBuilder& words(uint16_t item, uint16_t i1, uint16_t i2, std::vector<uint16_t> w, int count = -1);
    DbBuilder& remove(uint16_t item, uint16_t i1, uint16_t i2);
    DbBuilder& setting(const std::string& name, int64_t value);
    DbBuilder& device(uint16_t number, uint8_t type);
    DbBuilder& port_map(uint8_t slot, uint8_t port, uint8_t sub_port, uint16_t assigned, uint16_t logical);
    DbBuilder& phy_port(uint8_t slot, uint8_t position, uint16_t phy_port);

    // Writes the database file (replacing any file at path). Returns false
    // and stores a message on failure, also when an earlier call was given
    // an invalid value.
    bool write(const std::string& path, std::string* error = nullptr) const;
    // The bytes of the database file that write() would write. False with
    // the reason in error (an invalid value, memory running out).
    bool image(std::string& bytes, std::string& error) const;
    // The same, emptying the builder: each record's bytes are freed once
    // in the database, so that memory holds them about twice at most (the
    // database and its copy in bytes).
    bool take_image(std::string& bytes, std::string& error);

    // The first invalid input given to this builder (empty when none).
    const std::string& error() const { return error_; }

    std::map<Key, Record> records;
    std::map<std::string, int64_t> settings;
    std::map<uint16_t, uint8_t> devices;
    std::map<std::tuple<uint8_t, uint8_t, uint8_t>, std::pair<uint16_t, uint16_t>> port_maps;
    std::map<std::pair<uint8_t, uint8_t>, uint16_t> phy_ports;

private:
    void fail(std::string message);
    bool check(std::string& reason) const;
    std::string error_;
};

}  // namespace cdbio
