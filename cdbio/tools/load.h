// A database file read whole into a builder, with the checks of db_open:
// for the tools that list, export or change a database, and for tests.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <tuple>
#include <utility>

#include "cdbio/lib/format.h"
#include "cdbio/tools/builder.h"

namespace cdbio {

namespace format {

// Collects the rows into a builder, refusing a row whose key it holds
// already (the sink of db_load).
class BuilderSink : public Sink {
public:
    explicit BuilderSink(DbBuilder& b) : b_(b) {}
    bool record(uint16_t item, uint16_t i1, uint16_t i2, uint8_t count, const uint8_t* data, size_t size) override {
        Record r;
        r.count = count;
        r.data.assign(data, data + size);
        return b_.records.emplace(DbBuilder::Key{item, i1, i2}, std::move(r)).second;
    }
    bool setting(const std::string& name, int64_t value) override { return b_.settings.emplace(name, value).second; }
    bool device(uint16_t number, uint8_t type) override { return b_.devices.emplace(number, type).second; }
    bool port_map(uint8_t slot, uint8_t port, uint8_t sub_port, uint16_t assigned, uint16_t logical) override {
        return b_.port_maps.emplace(std::tuple{slot, port, sub_port}, std::pair{assigned, logical}).second;
    }
    bool phy_port(uint8_t slot, uint8_t position, uint16_t phy_port) override {
        return b_.phy_ports.emplace(std::pair{slot, position}, phy_port).second;
    }
    bool restart() override {
        b_ = DbBuilder{};
        return true;
    }

private:
    DbBuilder& b_;
};

}  // namespace format

// Reads the database file at path, with the checks of db_open, into out
// (replacing its contents), e.g. to list or export it. On failure stores a
// message as db_open does, leaves out unchanged and returns false.
bool db_load(const std::string& path, DbBuilder& out, std::string& error);

}  // namespace cdbio
