// Reading and checking a database file. Every statement is fixed SQL without
// parameters; the file is opened read-only and read in one transaction.
#include "cdbio/format.h"

#include <sqlite3.h>
#include <sys/stat.h>

#include <array>
#include <cerrno>
#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <memory>
#include <set>

#include "cdbio/cdbio.h"

namespace cdbio::format {

namespace {

// The storage class that read_table demands of a value; nothing is converted, so the text '5' in
// an Integer column is refused.
enum class Kind { Integer, Blob, Text };

// lo and hi are inclusive and consulted for Integer columns only; Blob and Text entries carry 0, 0
// as filler.
struct Column {
    const char* name;
    Kind kind;
    int64_t lo;
    int64_t hi;
};

// Selects the sink call that read_table makes for a row.
enum class TableId { Records, Settings, Devices, PortMap, PhyPorts };

struct Table {
    TableId id;
    const char* name;
    const char* columns_sql;  // the table's column names
    // Position ties three things together: result column i is checked against columns[i] and lands
    // in v[i] of read_table, so a reordering here must be repeated in both.
    const char* select_sql;   // the columns below, in this order
    int column_count;
    // Sized for the widest table. Narrower ones leave value-initialized entries at the end, with
    // null names, so loops stop at column_count; a sixth column also needs a larger v in
    // read_table.
    std::array<Column, 5> columns;
};

// Paired with INT64_MIN it lets the range check pass any integer.
constexpr int64_t kAny = INT64_MAX;

// The tables of the format, with the range of every column.
constexpr std::array<Table, 5> kTables{{
    {TableId::Records, "records", "SELECT name FROM pragma_table_info('records')",
     "SELECT item, index1, index2, count, data FROM records", 5,
     {{{"item", Kind::Integer, 0, 65535},
       {"index1", Kind::Integer, 0, 65535},
       {"index2", Kind::Integer, 0, 65535},
       {"count", Kind::Integer, kMinCount, kMaxCount},
       {"data", Kind::Blob, 0, 0}}}},
    {TableId::Settings, "settings", "SELECT name FROM pragma_table_info('settings')",
     "SELECT name, value FROM settings", 2,
     {{{"name", Kind::Text, 0, 0}, {"value", Kind::Integer, INT64_MIN, kAny}}}},
    {TableId::Devices, "devices", "SELECT name FROM pragma_table_info('devices')",
     "SELECT number, type FROM devices", 2,
     {{{"number", Kind::Integer, 0, 65535}, {"type", Kind::Integer, 0, kMaxDeviceType}}}},
    {TableId::PortMap, "port_map", "SELECT name FROM pragma_table_info('port_map')",
     "SELECT slot, port, sub_port, assigned, logical FROM port_map", 5,
     {{{"slot", Kind::Integer, 0, 255},
       {"port", Kind::Integer, 0, 255},
       {"sub_port", Kind::Integer, 0, 255},
       {"assigned", Kind::Integer, 0, 65535},
       {"logical", Kind::Integer, 0, 65535}}}},
    {TableId::PhyPorts, "phy_ports", "SELECT name FROM pragma_table_info('phy_ports')",
     "SELECT slot, position, phy_port FROM phy_ports", 3,
     {{{"slot", Kind::Integer, 0, 255},
       {"position", Kind::Integer, 0, 255},
       {"phy_port", Kind::Integer, 0, 65535}}}},
}};

// sqlite3_close refuses to close while statements are unfinalized. Statements are locals of the
// Reader methods and db_ is a member, so they are gone by the time this runs.
struct DbClose {
    void operator()(sqlite3* db) const { sqlite3_close(db); }
};
struct StmtFinalize {
    void operator()(sqlite3_stmt* st) const { sqlite3_finalize(st); }
};
using Db = std::unique_ptr<sqlite3, DbClose>;
using Stmt = std::unique_ptr<sqlite3_stmt, StmtFinalize>;

const char* type_name(int type) {
    switch (type) {
        case SQLITE_INTEGER: return "an integer";
        case SQLITE_FLOAT: return "a real number";
        case SQLITE_TEXT: return "text";
        case SQLITE_BLOB: return "a blob";
        default: return "NULL";
    }
}

const char* kind_name(Kind kind) {
    switch (kind) {
        case Kind::Integer: return "an integer";
        case Kind::Blob: return "a blob";
        case Kind::Text: return "text";
    }
    return "";
}

// Reads one file into a sink. The methods return false once error_ is filled, so callers just pass
// the false on and the first failure is the one reported.
class Reader {
public:
    Reader(const std::string& path, std::string& error) : path_(path), error_(error) {}

    bool run(Sink& sink) {
        struct stat st {};
        // SQLite opens lazily and words its own errors loosely; checking first gives a missing
        // file the system's reason and turns away directories and devices.
        if (::stat(path_.c_str(), &st) != 0) return fail(std::string("cannot open (") + std::strerror(errno) + ")");
        if (!S_ISREG(st.st_mode)) return fail("not a regular file");

        sqlite3* raw = nullptr;
        int rc = sqlite3_open_v2(path_.c_str(), &raw, SQLITE_OPEN_READONLY, nullptr);
        // Owned before rc is looked at: a failed open usually still yields a handle, which must be
        // closed and holds the message that sql_fail prints.
        db_.reset(raw);
        if (rc != SQLITE_OK) return sql_fail(rc);
        // The file comes from elsewhere: let its schema run nothing.
        sqlite3_db_config(raw, SQLITE_DBCONFIG_TRUSTED_SCHEMA, 0, nullptr);
        sqlite3_db_config(raw, SQLITE_DBCONFIG_DEFENSIVE, 1, nullptr);

        // A plain BEGIN takes no lock; the first read below starts the snapshot that all later
        // reads share. On an early return, closing the connection ends the transaction.
        if ((rc = sqlite3_exec(raw, "BEGIN", nullptr, nullptr, nullptr)) != SQLITE_OK) return sql_fail(rc);
        int64_t id = 0, version = 0;
        if (!single_integer("PRAGMA application_id", id)) return false;
        // Tested before the version, which means something only in a file of this format. The cast
        // in the message prints a negative id as eight hex digits, -1 as 0xFFFFFFFF.
        if (id != kApplicationId) {
            char buf[80];
            std::snprintf(buf, sizeof buf, "not a database file of this kind (application id 0x%08" PRIX32 ")",
                          static_cast<uint32_t>(id));
            return fail(buf);
        }
        if (!single_integer("PRAGMA user_version", version)) return false;
        if (version != kUserVersion) {
            return fail("unsupported format version " + std::to_string(version) + " (expected " +
                        std::to_string(kUserVersion) + ")");
        }
        if (!check_schema()) return false;
        // Rows reach the sink as they are read, so a failure in a later table leaves it partly
        // filled; db_open and db_load drop the partial result in that case.
        for (const Table& t : kTables) {
            if (!read_table(t, sink)) return false;
        }
        // The result is ignored because all rows are already delivered and a read-only transaction
        // has nothing to lose.
        sqlite3_exec(raw, "COMMIT", nullptr, nullptr, nullptr);
        return true;
    }

private:
    bool fail(const std::string& reason) {
        error_ = path_ + ": " + reason;
        return false;
    }

    bool sql_fail(int rc) {
        // Extended result codes keep the primary code in their low byte, so the mask matches
        // either form.
        if ((rc & 0xFF) == SQLITE_NOTADB) return fail("not an SQLite database file");
        // Without a connection there is no message to ask for, and sqlite3_errstr needs only the
        // code.
        return fail(std::string("cannot read (") + (db_ ? sqlite3_errmsg(db_.get()) : sqlite3_errstr(rc)) + ")");
    }

    bool prepare(const char* sql, Stmt& out) {
        sqlite3_stmt* st = nullptr;
        int rc = sqlite3_prepare_v2(db_.get(), sql, -1, &st, nullptr);
        out.reset(st);
        return rc == SQLITE_OK || sql_fail(rc);
    }

    bool single_integer(const char* sql, int64_t& value) {
        Stmt st;
        if (!prepare(sql, st)) return false;
        int rc = sqlite3_step(st.get());
        // A statement that yields no row counts as a failure too.
        if (rc != SQLITE_ROW) return sql_fail(rc);
        value = sqlite3_column_int64(st.get(), 0);
        return true;
    }

    // Every table and column of the format must be there; more are allowed.
    bool check_schema() {
        Stmt st;
        // Views are left out, so a view named like a required table is reported as missing.
        if (!prepare("SELECT name FROM sqlite_schema WHERE type = 'table'", st)) return false;
        std::set<std::string> tables;
        int rc;
        while ((rc = sqlite3_step(st.get())) == SQLITE_ROW) {
            // Copied into the set because SQLite's text pointer lasts only until the next step.
            tables.insert(reinterpret_cast<const char*>(sqlite3_column_text(st.get(), 0)));
        }
        if (rc != SQLITE_DONE) return sql_fail(rc);
        for (const Table& t : kTables) {
            if (tables.count(t.name) == 0) return fail(std::string("missing table ") + t.name);
            Stmt cols;
            if (!prepare(t.columns_sql, cols)) return false;
            std::set<std::string> names;
            while ((rc = sqlite3_step(cols.get())) == SQLITE_ROW) {
                names.insert(reinterpret_cast<const char*>(sqlite3_column_text(cols.get(), 0)));
            }
            if (rc != SQLITE_DONE) return sql_fail(rc);
            for (int c = 0; c < t.column_count; ++c) {
                // The comparison is case-sensitive, unlike SQL itself: a column created as "Item"
                // does not satisfy "item".
                if (names.count(t.columns[c].name) == 0) {
                    return fail(std::string("table ") + t.name + " lacks column " + t.columns[c].name);
                }
            }
        }
        return true;
    }

    bool column_fail(const Table& t, const Column& c, const std::string& what) {
        return fail(std::string("table ") + t.name + ", column " + c.name + ": " + what);
    }

    bool read_table(const Table& t, Sink& sink) {
        Stmt st;
        if (!prepare(t.select_sql, st)) return false;
        sqlite3_stmt* s = st.get();
        int rc;
        while ((rc = sqlite3_step(s)) == SQLITE_ROW) {
            // Blob and text columns leave their entry at 0; their values are fetched in the
            // switch.
            int64_t v[5] = {};
            for (int i = 0; i < t.column_count; ++i) {
                const Column& c = t.columns[i];
                // SQLite lets a value's type differ from its column's declared type, so each value
                // is asked. This must precede the column getters, since a conversion would make
                // the reported type meaningless.
                int type = sqlite3_column_type(s, i);
                int want = c.kind == Kind::Integer ? SQLITE_INTEGER : c.kind == Kind::Blob ? SQLITE_BLOB : SQLITE_TEXT;
                if (type != want) {
                    return column_fail(t, c, std::string("holds ") + type_name(type) + ", expected " +
                                                 kind_name(c.kind));
                }
                if (c.kind != Kind::Integer) continue;
                v[i] = sqlite3_column_int64(s, i);
                // This makes the narrowing casts below lossless: unchecked, an index of 65536
                // would become 0 and a slot of 300 would become 44.
                if (v[i] < c.lo || v[i] > c.hi) {
                    return column_fail(t, c, "value " + std::to_string(v[i]) + " out of range (" +
                                                 std::to_string(c.lo) + ".." + std::to_string(c.hi) + ")");
                }
            }
            bool added = false;
            switch (t.id) {
                case TableId::Records: {
                    // SQLite returns a null pointer for an empty blob, so the sink gets null with
                    // size 0. Otherwise the bytes are valid only until the next step, and a sink
                    // must copy what it keeps.
                    const void* blob = sqlite3_column_blob(s, 4);
                    size_t size = static_cast<size_t>(sqlite3_column_bytes(s, 4));
                    added = sink.record(static_cast<uint16_t>(v[0]), static_cast<uint16_t>(v[1]),
                                        static_cast<uint16_t>(v[2]), static_cast<uint8_t>(v[3]),
                                        static_cast<const uint8_t*>(blob), blob ? size : 0);
                    break;
                }
                case TableId::Settings: {
                    const char* text = reinterpret_cast<const char*>(sqlite3_column_text(s, 0));
                    // Built with an explicit length, so a name containing a zero byte is kept
                    // whole and not cut there.
                    std::string name(text ? text : "", static_cast<size_t>(sqlite3_column_bytes(s, 0)));
                    int64_t value = sqlite3_column_int64(s, 1);
                    // The column admits 64 bits, but db_rddtb_country_code returns this setting as
                    // an int.
                    if (name == kCountryCode && (value < INT32_MIN || value > INT32_MAX)) {
                        return column_fail(t, t.columns[1], "value " + std::to_string(value) +
                                                                " of country_code out of range");
                    }
                    added = sink.setting(name, value);
                    break;
                }
                case TableId::Devices:
                    added = sink.device(static_cast<uint16_t>(v[0]), static_cast<uint8_t>(v[1]));
                    break;
                case TableId::PortMap:
                    added = sink.port_map(static_cast<uint8_t>(v[0]), static_cast<uint8_t>(v[1]),
                                          static_cast<uint8_t>(v[2]), static_cast<uint16_t>(v[3]),
                                          static_cast<uint16_t>(v[4]));
                    break;
                case TableId::PhyPorts:
                    added = sink.phy_port(static_cast<uint8_t>(v[0]), static_cast<uint8_t>(v[1]),
                                          static_cast<uint16_t>(v[2]));
                    break;
            }
            // False from the sink is taken to mean a repeated key, and it ends the load: neither
            // the first nor the last row wins.
            if (!added) return fail(std::string("table ") + t.name + ": duplicate key");
        }
        // The loop also stops on errors, so only SQLITE_DONE proves that the table was read to its
        // end.
        return rc == SQLITE_DONE || sql_fail(rc);
    }

    // Both strings belong to the caller and must outlive the reader.
    const std::string& path_;
    std::string& error_;
    Db db_;
};

}  // namespace

// The temporary Reader lives until run returns, so the file is closed before the caller continues.
// On success error keeps its old content.
bool read_file(const std::string& path, Sink& sink, std::string& error) { return Reader(path, error).run(sink); }

}  // namespace cdbio::format
