#include "cdbio/cdbio.h"

#include <cstring>

int set_db_ptr(uint32_t) { return 0; }
int db_rddtb(uint16_t, uint16_t, uint16_t, void* buffer, size_t capacity) {
    std::memset(buffer, 0xFF, capacity);
    return 0;
}
int db_rddtb_country_code() { return 0; }
uint8_t db_rddtb_device_typ(uint16_t) { return 0xFF; }
int db_calc_phy_to_log_port(uint8_t, uint8_t, uint8_t, uint16_t[2]) { return 0; }
int db_calc_slot_relport_phyport(uint8_t, uint8_t, uint16_t out[1]) {
    out[0] = 0xFFFF;
    return 0;
}

namespace cdbio {
bool db_open(const std::string& path, uint32_t&, std::string& error) {
    error = path + ": not implemented";
    return false;
}
void db_close(uint32_t) {}
size_t db_open_count() { return 0; }
}  // namespace cdbio
