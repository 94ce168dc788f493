// The database file format: value limits and the checked reader shared by
// db_open and db_load.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace cdbio::format {

inline constexpr int kMinCount = 1;
inline constexpr int kMaxCount = 255;
inline constexpr int kMaxDeviceType = 254;  // 0xFF means "no device"
inline constexpr const char* kCountryCode = "country_code";

// Receives the rows of a database file as they are read. A false result
// refuses the row as a duplicate of an earlier one.
class Sink {
public:
    virtual ~Sink() = default;
    virtual bool record(uint16_t item, uint16_t index1, uint16_t index2, uint8_t count, const uint8_t* data,
                        size_t size) = 0;
    virtual bool setting(const std::string& name, int64_t value) = 0;
    virtual bool device(uint16_t number, uint8_t type) = 0;
    virtual bool port_map(uint8_t slot, uint8_t port, uint8_t sub_port, uint16_t assigned, uint16_t logical) = 0;
    virtual bool phy_port(uint8_t slot, uint8_t position, uint16_t phy_port) = 0;
};

// Reads and checks the whole file at path into sink. On failure returns
// false and stores "<path>: <reason>" in error; the sink may then hold part
// of the file and is to be dropped.
bool read_file(const std::string& path, Sink& sink, std::string& error);

// The reader of the file: the SQLite library, or the reader of
// sqlite_reader.h (for builds without the library, e.g. the Windows DLL).
// read_file without a backend uses kDefaultBackend; builds define
// CDBIO_OWN_SQLITE_READER to make the own reader the default.
enum class Backend { Sqlite3, Own };
#ifdef CDBIO_OWN_SQLITE_READER
inline constexpr Backend kDefaultBackend = Backend::Own;
#else
inline constexpr Backend kDefaultBackend = Backend::Sqlite3;
#endif
bool read_file(const std::string& path, Sink& sink, std::string& error, Backend backend);

}  // namespace cdbio::format
