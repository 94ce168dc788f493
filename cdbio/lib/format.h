// The database file format: value limits and the checked reader shared by
// db_open and the tools' db_load (cdbio/tools/load.h).
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "cdbio/lib/databases.h"

namespace cdbio::format {

inline constexpr int kMinCount = 1;
inline constexpr int kMaxCount = 255;
inline constexpr int kMaxDeviceType = 254;  // 0xFF means "no device"
inline constexpr const char* kCountryCode = "country_code";

// The file's header fields (application id kApplicationId, version
// kUserVersion) and its tables, as the builder writes them.
inline constexpr const char* kHeaderSql = "PRAGMA application_id = 1448100930; PRAGMA user_version = 1;";

// The decimal number after "PRAGMA name = " in sql; -1 when there is none.
constexpr int64_t pragma_value(std::string_view sql, std::string_view name) {
    const std::string_view lead = "PRAGMA ";
    for (size_t at = sql.find(lead); at != std::string_view::npos; at = sql.find(lead, at + 1)) {
        std::string_view rest = sql.substr(at + lead.size());
        if (rest.substr(0, name.size()) != name || rest.substr(name.size(), 3) != " = ") continue;
        rest.remove_prefix(name.size() + 3);
        int64_t v = -1;
        for (char c : rest) {
            if (c < '0' || c > '9') break;
            v = (v < 0 ? 0 : v * 10) + (c - '0');
        }
        return v;
    }
    return -1;
}
static_assert(pragma_value(kHeaderSql, "application_id") == kApplicationId, "kHeaderSql writes kApplicationId");
static_assert(pragma_value(kHeaderSql, "user_version") == kUserVersion, "kHeaderSql writes kUserVersion");
inline constexpr const char* kTablesSql =
    "CREATE TABLE records(item INTEGER NOT NULL, index1 INTEGER NOT NULL, index2 INTEGER NOT NULL,"
    " count INTEGER NOT NULL, data BLOB NOT NULL, PRIMARY KEY (item, index1, index2)) WITHOUT ROWID;"
    "CREATE TABLE settings(name TEXT PRIMARY KEY, value INTEGER NOT NULL);"
    "CREATE TABLE devices(number INTEGER PRIMARY KEY, type INTEGER NOT NULL);"
    "CREATE TABLE port_map(slot INTEGER NOT NULL, port INTEGER NOT NULL, sub_port INTEGER NOT NULL,"
    " assigned INTEGER NOT NULL, logical INTEGER NOT NULL, PRIMARY KEY (slot, port, sub_port));"
    "CREATE TABLE phy_ports(slot INTEGER NOT NULL, position INTEGER NOT NULL, phy_port INTEGER NOT NULL,"
    " PRIMARY KEY (slot, position));";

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
    // Before the first row: the size of the file, which bounds the bytes
    // of its records, so that a sink can make room for them at once.
    virtual void expect(uint64_t file_size) { (void)file_size; }
    // Before the first row, from a reader that decodes a file image in
    // memory: record data within these bytes lies in the image, which the
    // sink may keep (keep) instead of copying such records.
    virtual void rows_within(const uint8_t* begin, size_t size) {
        (void)begin;
        (void)size;
    }
    // After finish, from that reader: the image, its bytes where they were.
    virtual void keep(std::shared_ptr<const void> image) { (void)image; }
    // After the last row. A sink that checks keys only once it has them all
    // names the table that holds two rows with one key; null when none does.
    virtual const char* finish() { return nullptr; }
    // Drops every row received, so that the file can be read again from
    // its start; false when this sink cannot start over.
    virtual bool restart() { return false; }
};

// Reads and checks the whole file at path into sink. On failure returns
// false and stores "<path>: <reason>" in error; the sink may then hold part
// of the file and is to be dropped.
bool read_file(const std::string& path, Sink& sink, std::string& error);

// The reader of the file: the SQLite library alone, or the own reader of
// cdbio/sqlite/sqlite_reader.h decoding the bytes read under the library's
// lock, or that reader with the library behind it for every file that the
// reader does not read (not supported, damaged, too large, out of memory,
// a read error, ...; the sink starts over): only the library's refusal is
// final. A refusal by the library's own calls within the own reader's read
// (not a database, locked, a hot journal) is not asked again. read_file
// without a backend
// uses kDefaultBackend; builds define CDBIO_OWN_SQLITE_READER to make the
// own reader the default, with the library behind it. Every build has the
// library (CDBIO_WITH_SQLITE3); Backend::own reads under its lock alike.
enum class Backend { sqlite3, own, own_then_sqlite3 };
#if defined(CDBIO_OWN_SQLITE_READER) && defined(CDBIO_WITH_SQLITE3)
inline constexpr Backend kDefaultBackend = Backend::own_then_sqlite3;
#elif defined(CDBIO_OWN_SQLITE_READER)
inline constexpr Backend kDefaultBackend = Backend::own;
#else
inline constexpr Backend kDefaultBackend = Backend::sqlite3;
#endif
bool read_file(const std::string& path, Sink& sink, std::string& error, Backend backend);

}  // namespace cdbio::format
