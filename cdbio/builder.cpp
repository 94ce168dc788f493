/*
 * Each editing call returns the builder itself, so calls can be chained, and leaves its arguments
 * unused; write returns false and leaves the path and the error string untouched, so callers take
 * their failure branch.
 */
#include "cdbio/builder.h"

namespace cdbio {
DbBuilder& DbBuilder::bytes(uint16_t, uint16_t, uint16_t, std::vector<uint8_t>, uint8_t) { return *this; }
DbBuilder& DbBuilder::words(uint16_t, uint16_t, uint16_t, std::vector<uint16_t>, int) { return *this; }
DbBuilder& DbBuilder::remove(uint16_t, uint16_t, uint16_t) { return *this; }
DbBuilder& DbBuilder::setting(const std::string&, int64_t) { return *this; }
DbBuilder& DbBuilder::device(uint16_t, uint8_t) { return *this; }
DbBuilder& DbBuilder::port_map(uint8_t, uint8_t, uint8_t, uint16_t, uint16_t) { return *this; }
DbBuilder& DbBuilder::phy_port(uint8_t, uint8_t, uint16_t) { return *this; }
bool DbBuilder::write(const std::string&, std::string*) const { return false; }
}  // namespace cdbio
