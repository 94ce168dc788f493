// Reading and checking a database file. The file is read through one of two
// backends: the SQLite library (fixed SQL without parameters, the file opened
// read-only and read in one transaction), or the own reader of
// cdbio/sqlite/sqlite_reader.h, which decodes the file's bytes read in such a
// transaction under the library's lock. Both deliver the same values; the
// checks and messages here are shared.
#include "cdbio/lib/format.h"

#ifdef CDBIO_WITH_SQLITE3
#include <unistd.h>

#include "cdbio/lib/sqlite_handles.h"
#endif
#include <sys/stat.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <new>
#include <set>
#include <type_traits>
#include <utility>

#include "cdbio/lib/databases.h"
#include "dbif/files.h"
#include "cdbio/sqlite/btree.h"
#include "cdbio/sqlite/sqlite_reader.h"

namespace cdbio::format {

namespace {

enum class Kind { integer, blob, text };

struct Column {
    const char* name;
    Kind kind;
    int64_t lo;
    int64_t hi;
};

enum class TableId { records, settings, devices, port_map, phy_ports };

struct Table {
    TableId id;
    const char* name;
    const char* columns_sql;  // the table's column names
    const char* select_sql;   // the columns below, in this order, from the table itself (no index)
    int column_count;
    std::array<Column, 5> columns;
};

constexpr int64_t kAny = INT64_MAX;

// The tables of the format, with the range of every column.
constexpr std::array<Table, 5> kTables{{
    {TableId::records,
     "records",
     "SELECT name FROM pragma_table_info('records')",
     "SELECT item, index1, index2, count, data FROM records NOT INDEXED",
     5,
     {{{"item", Kind::integer, 0, 65535},
       {"index1", Kind::integer, 0, 65535},
       {"index2", Kind::integer, 0, 65535},
       {"count", Kind::integer, kMinCount, kMaxCount},
       {"data", Kind::blob, 0, 0}}}},
    {TableId::settings,
     "settings",
     "SELECT name FROM pragma_table_info('settings')",
     "SELECT name, value FROM settings NOT INDEXED",
     2,
     {{{"name", Kind::text, 0, 0}, {"value", Kind::integer, INT64_MIN, kAny}}}},
    {TableId::devices,
     "devices",
     "SELECT name FROM pragma_table_info('devices')",
     "SELECT number, type FROM devices NOT INDEXED",
     2,
     {{{"number", Kind::integer, 0, 65535}, {"type", Kind::integer, 0, kMaxDeviceType}}}},
    {TableId::port_map,
     "port_map",
     "SELECT name FROM pragma_table_info('port_map')",
     "SELECT slot, port, sub_port, assigned, logical FROM port_map NOT INDEXED",
     5,
     {{{"slot", Kind::integer, 0, 255},
       {"port", Kind::integer, 0, 255},
       {"sub_port", Kind::integer, 0, 255},
       {"assigned", Kind::integer, 0, 65535},
       {"logical", Kind::integer, 0, 65535}}}},
    {TableId::phy_ports,
     "phy_ports",
     "SELECT name FROM pragma_table_info('phy_ports')",
     "SELECT slot, position, phy_port FROM phy_ports NOT INDEXED",
     3,
     {{{"slot", Kind::integer, 0, 255}, {"position", Kind::integer, 0, 255}, {"phy_port", Kind::integer, 0, 65535}}}},
}};

// A value of a row as a backend delivers it (the own reader's form, so that
// its rows pass through unchanged); text and blob bytes stay valid until
// the row function returns.
using ValueType = sqlite_reader::Type;
using Value = sqlite_reader::Value;

// The backends: classes with what the checks need of a database file, used
// by the Reader template below.
//   bool open(path, reason)
//   bool header(application_id, user_version, reason)
//   bool table_names(names, reason)
//   bool column_names(table, names, reason)
//   bool rows(table, row, reason): row(const Value*) for every row, with
//       the values of the table's columns in their order
// Every failure stores a reason ("not an SQLite database file", "cannot
// read (...)"); a false result of row stops a scan with an empty reason.

#ifdef CDBIO_WITH_SQLITE3

class SqliteSource {
public:
    ~SqliteSource() {
        if (db_) sqlite3_exec(db_.get(), "COMMIT", nullptr, nullptr, nullptr);
    }

    bool open(const std::string& path, std::string& reason) {
        sqlite3* raw = nullptr;
        // One thread uses the connection, for the length of the open: no mutex.
        int rc = sqlite3_open_v2(path.c_str(), &raw, SQLITE_OPEN_READONLY | SQLITE_OPEN_NOMUTEX, nullptr);
        db_.reset(raw);
        path_ = path;
        if (rc != SQLITE_OK) return sql_fail(rc, reason);
        sqlite3_extended_result_codes(raw, 1);
        // A writer holds its lock for a moment: wait for it rather than fail.
        sqlite3_busy_timeout(raw, kBusyTimeoutMs);
        // The file comes from elsewhere: let its schema run nothing.
        sqlite3_db_config(raw, SQLITE_DBCONFIG_TRUSTED_SCHEMA, 0, nullptr);
        sqlite3_db_config(raw, SQLITE_DBCONFIG_DEFENSIVE, 1, nullptr);
        if ((rc = sqlite3_exec(raw, "BEGIN", nullptr, nullptr, nullptr)) != SQLITE_OK) return sql_fail(rc, reason);
        return true;
    }

    // Starts the read transaction that a deferred BEGIN leaves for the first
    // read: the statement makes SQLite read and parse the schema, refuse a
    // hot journal and take its lock (in WAL mode, its read mark), which it
    // keeps until end_read.
    bool begin_read(std::string& reason) {
        int rc = sqlite3_exec(db_.get(), "BEGIN", nullptr, nullptr, nullptr);
        if (rc != SQLITE_OK) return sql_fail(rc, reason);
        return first_read(reason);
    }

    bool first_read(std::string& reason) {
        Stmt st;
        if (!prepare("SELECT 1 FROM sqlite_schema LIMIT 1", st, reason)) return false;
        int rc = sqlite3_step(st.get());
        return rc == SQLITE_ROW || rc == SQLITE_DONE || sql_fail(rc, reason);
    }

    void end_read() { sqlite3_exec(db_.get(), "COMMIT", nullptr, nullptr, nullptr); }

    sqlite3* db() const { return db_.get(); }

    bool header(int64_t& application_id, int64_t& user_version, std::string& reason) {
        return single_integer("PRAGMA application_id", application_id, reason) &&
               single_integer("PRAGMA user_version", user_version, reason);
    }

    bool table_names(std::set<std::string>& names, std::string& reason) {
        return text_column("SELECT name FROM sqlite_schema WHERE type = 'table'", names, reason);
    }

    bool column_names(const Table& t, std::set<std::string>& names, std::string& reason) {
        return text_column(t.columns_sql, names, reason);
    }

    // One statement for the table, stepped in a loop that reads each column
    // through its value handle: one library call per column for the handle,
    // and type and contents from it without further locking (the connection
    // belongs to this thread alone, so the unprotected handle is safe).
    template <class Row>
    bool rows(const Table& t, Row&& row, std::string& reason) {
        Stmt st;
        if (!prepare(t.select_sql, st, reason)) return false;
        sqlite3_stmt* s = st.get();
        const int columns = t.column_count;
        int rc;
        Value v[5];
        while ((rc = sqlite3_step(s)) == SQLITE_ROW) {
            for (int i = 0; i < columns; ++i) {
                sqlite3_value* in = sqlite3_column_value(s, i);
                switch (sqlite3_value_type(in)) {
                    case SQLITE_INTEGER: v[i] = {.type = ValueType::integer, .integer = sqlite3_value_int64(in)}; break;
                    case SQLITE_FLOAT: v[i] = {.type = ValueType::real}; break;
                    case SQLITE_TEXT: {
                        const uint8_t* text = sqlite3_value_text(in);
                        v[i] = {.type = ValueType::text,
                                .data = text,
                                .size = static_cast<size_t>(sqlite3_value_bytes(in))};
                        break;
                    }
                    case SQLITE_BLOB: {
                        const auto* blob = static_cast<const uint8_t*>(sqlite3_value_blob(in));
                        v[i] = {.type = ValueType::blob,
                                .data = blob,
                                .size = blob ? static_cast<size_t>(sqlite3_value_bytes(in)) : 0};
                        break;
                    }
                    default: v[i] = Value{}; break;
                }
            }
            if (!row(v)) {
                reason.clear();
                return false;
            }
        }
        return rc == SQLITE_DONE || sql_fail(rc, reason);
    }

    bool sql_fail(int rc, std::string& reason) {
        if ((rc & 0xFF) == SQLITE_NOTADB) {
            reason = "not an SQLite database file";
        } else if (rc == SQLITE_READONLY_ROLLBACK) {
            // SQLite looks for the journal beside the file that the path
            // names, through symbolic links: its name is SQLite's.
            const char* file = db_ ? sqlite3_db_filename(db_.get(), "main") : nullptr;
            const std::string journal =
                (file != nullptr && *file != '\0' && is_link(path_) ? file : path_) + "-journal";
            reason = "cannot read (an unfinished write is pending: the rollback journal " + journal +
                     " holds the old contents of a write that was never completed; opening the database once with "
                     "write access rolls it back)";
        } else if ((rc & 0xFF) == SQLITE_BUSY || (rc & 0xFF) == SQLITE_LOCKED) {
            reason = "locked: another program is writing it (still after " + std::to_string(kBusyTimeoutMs / 1000) +
                     " seconds); try again when it is done";
        } else if (((rc & 0xFF) == SQLITE_CANTOPEN || (rc & 0xFF) == SQLITE_READONLY) && wal_without_shm()) {
            reason =
                "in WAL mode, and its directory is not writable, so SQLite cannot create the -shm file it "
                "needs beside it; copy the database to a writable directory";
#ifndef _WIN32
        } else if ((rc & 0xFF) == SQLITE_CANTOPEN && db_ && sqlite3_system_errno(db_.get()) != 0) {
            // The system's reason ("Permission denied"), which SQLite's
            // message leaves out (on Windows the code is not an errno).
            reason = std::string("cannot open (") + std::strerror(sqlite3_system_errno(db_.get())) + ")";
#endif
        } else {
            reason = std::string("cannot read (") + (db_ ? sqlite3_errmsg(db_.get()) : sqlite3_errstr(rc)) + ")";
        }
        return false;
    }

    static bool is_link(const std::string& path) {
#ifdef _WIN32
        (void)path;
        return false;
#else
        struct stat st {};
        return ::lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode);
#endif
    }

    // A database in WAL mode whose -shm file is missing and cannot be made.
    // The header is read through SQLite's own handle of the file: a
    // descriptor of ours, closed, would drop the locks of every connection
    // of this process on the file.
    bool wal_without_shm() const {
        unsigned char header[20] = {};
        sqlite3_file* f = nullptr;
        if (!db_ || sqlite3_file_control(db_.get(), "main", SQLITE_FCNTL_FILE_POINTER, &f) != SQLITE_OK ||
            f == nullptr || f->pMethods == nullptr || f->pMethods->xRead(f, header, sizeof header, 0) != SQLITE_OK) {
            return false;
        }
        if (header[18] != 2 || ::access((path_ + "-shm").c_str(), F_OK) == 0) return false;
        const size_t slash = path_.rfind('/');
        const std::string dir = slash == std::string::npos ? "." : slash == 0 ? "/" : path_.substr(0, slash);
        return ::access(dir.c_str(), W_OK) != 0;
    }

    static constexpr int kBusyTimeoutMs = 5000;
    std::string path_;

public:
    bool prepare(const char* sql, Stmt& out, std::string& reason) {
        sqlite3_stmt* st = nullptr;
        int rc = sqlite3_prepare_v2(db_.get(), sql, -1, &st, nullptr);
        out.reset(st);
        return rc == SQLITE_OK || sql_fail(rc, reason);
    }

private:
    bool single_integer(const char* sql, int64_t& value, std::string& reason) {
        Stmt st;
        if (!prepare(sql, st, reason)) return false;
        int rc = sqlite3_step(st.get());
        if (rc != SQLITE_ROW) return sql_fail(rc, reason);
        value = sqlite3_column_int64(st.get(), 0);
        return true;
    }

    bool text_column(const char* sql, std::set<std::string>& out, std::string& reason) {
        Stmt st;
        if (!prepare(sql, st, reason)) return false;
        int rc;
        while ((rc = sqlite3_step(st.get())) == SQLITE_ROW) {
            out.insert(reinterpret_cast<const char*>(sqlite3_column_text(st.get(), 0)));
        }
        return rc == SQLITE_DONE || sql_fail(rc, reason);
    }

    Db db_;
};

// ---- The file's bytes under SQLite's lock
//
// SQLite opens the file, judges it (header, schema, a hot journal) and takes
// its lock for one read transaction; in that transaction the file's bytes
// are read through SQLite's own handles of the file and its log, so that no
// descriptor of ours is opened or closed on a locked file (closing one drops
// every POSIX lock that this process holds on the file). The bytes are
// decoded after the transaction ends.

constexpr uint64_t kMaxImage = uint64_t{1} << 30;  // the own reader takes files up to 1 GiB
constexpr int kSnapshotAttempts = 100;

sqlite3_file* file_of(sqlite3* db, int op) {
    sqlite3_file* f = nullptr;
    if (sqlite3_file_control(db, "main", op, &f) != SQLITE_OK || f == nullptr || f->pMethods == nullptr) {
        return nullptr;
    }
    return f;
}

// Reads the first limit bytes of a file (all of a shorter one) in one read.
// A file that became shorter meanwhile sets shrunk, where given.
bool read_all(sqlite3_file* f, uint64_t limit, sqlite_reader::Bytes& out, std::string& reason, bool* shrunk = nullptr) {
    sqlite3_int64 size = 0;
    if (f == nullptr || f->pMethods->xFileSize(f, &size) != SQLITE_OK || size < 0) {
        reason = "cannot read (its size is unknown)";
        return false;
    }
    uint64_t n = std::min<uint64_t>(static_cast<uint64_t>(size), limit);
    if (n > kMaxImage) {
        reason = std::string(sqlite_reader::kNotSupported) + "file larger than 1 GiB)";
        return false;
    }
    out.resize(static_cast<size_t>(n));
    const int rc = n > 0 ? f->pMethods->xRead(f, out.data(), static_cast<int>(n), 0) : SQLITE_OK;
    if (rc == SQLITE_IOERR_SHORT_READ && shrunk != nullptr) {
        *shrunk = true;
        return false;
    }
    if (rc != SQLITE_OK) {
        reason = "cannot read (read error)";
        return false;
    }
    return true;
}

// Reads the pages of a database file without a log that SQLite's page
// count covers: those that its header counts (all of the file when the
// header does not count them). Pages past them are not read: a sparse file
// takes no memory for its holes past the database.
bool read_database(sqlite3_file* f, sqlite_reader::Bytes& out, std::string& reason) {
    uint64_t limit = UINT64_MAX;
    uint8_t header[100];
    sqlite3_int64 size = 0;
    if (f != nullptr && f->pMethods->xFileSize(f, &size) == SQLITE_OK &&
        size >= static_cast<sqlite3_int64>(sizeof header) &&
        f->pMethods->xRead(f, header, sizeof header, 0) == SQLITE_OK) {
        limit = sqlite_reader::database_extent(header, sizeof header, static_cast<uint64_t>(size));
    }
    return read_all(f, limit, out, reason);
}

// The header of the log's index (the -shm file), as SQLite's readers read
// it: two copies, the second read after the first, that must agree. Its
// fields are in the machine's byte order.
constexpr size_t kIndexHeader = 48;
constexpr uint32_t kIndexVersion = 3007000;

bool read_index_header(sqlite3_file* f, uint8_t (&out)[kIndexHeader]) {
    if (f->pMethods->iVersion < 2 || f->pMethods->xShmMap == nullptr) return false;
    void volatile* region = nullptr;
    // Region 0 is mapped already while the connection reads the log.
    if (f->pMethods->xShmMap(f, 0, 32768, 0, &region) != SQLITE_OK || region == nullptr) return false;
    const volatile uint8_t* p = static_cast<const volatile uint8_t*>(region);
    uint8_t second[kIndexHeader];
    for (size_t i = 0; i < kIndexHeader; ++i) out[i] = p[i];
    std::atomic_thread_fence(std::memory_order_seq_cst);
    for (size_t i = 0; i < kIndexHeader; ++i) second[i] = p[kIndexHeader + i];
    uint32_t version = 0;
    std::memcpy(&version, out, 4);
    return std::memcmp(out, second, kIndexHeader) == 0 && out[12] != 0 && version == kIndexVersion;
}

// How many frames of the log are in the database file (the checkpoint's
// count after the index's two headers), or 0 when unknown. Checkpoints
// raise it after they write the frames; it starts over only with the log,
// which changes the header.
uint32_t read_backfilled(sqlite3_file* f) {
    void volatile* region = nullptr;
    if (f->pMethods->iVersion < 2 || f->pMethods->xShmMap == nullptr ||
        f->pMethods->xShmMap(f, 0, 32768, 0, &region) != SQLITE_OK || region == nullptr) {
        return 0;
    }
    std::atomic_thread_fence(std::memory_order_seq_cst);
    const volatile uint8_t* p = static_cast<const volatile uint8_t*>(region) + 2 * kIndexHeader;
    uint8_t bytes[4];
    for (size_t i = 0; i < 4; ++i) bytes[i] = p[i];
    uint32_t v = 0;
    std::memcpy(&v, bytes, 4);
    return v;
}

uint32_t native32(const uint8_t* p) {
    uint32_t v = 0;
    std::memcpy(&v, p, 4);
    return v;
}

// A failure that SQLite's own calls report (the file refused, locked, a hot
// journal) sets judged: it is SQLite's judgement of the file. Any other
// failure is the own reader's.
bool read_locked(const std::string& path, sqlite_reader::Database& db, std::string& reason, bool& judged) {
    SqliteSource conn;
    judged = true;
    if (!conn.open(path, reason) || !conn.first_read(reason)) return false;
    judged = false;
    db.set_length_limit(static_cast<uint64_t>(sqlite3_limit(conn.db(), SQLITE_LIMIT_LENGTH, -1)));
    sqlite3_file* file = file_of(conn.db(), SQLITE_FCNTL_FILE_POINTER);
    // The log is open when SQLite reads through it: whenever a -wal file is
    // there, whatever the header says. Otherwise no journal is open (a
    // read-only connection opens one only to refuse it as hot).
    sqlite3_file* log = file_of(conn.db(), SQLITE_FCNTL_JOURNAL_POINTER);
    sqlite_reader::Bytes image;
    // A rollback journal: the lock keeps writers out while the file is read.
    if (log == nullptr) {
        if (!read_database(file, image, reason)) return false;
        conn.end_read();
        return db.open_image(std::move(image), reason);
    }
    // WAL: the snapshot that SQLite's read transaction sees is the header of
    // the log's index as it was when the transaction began. The header read
    // before and after the begin is that header when both agree (every
    // commit changes it). The database file, and the log up to the
    // snapshot's last frame, are read in that transaction; frames after it
    // are not read.
    const std::string log_path = path + "-wal";
    for (int attempt = 0; attempt < kSnapshotAttempts; ++attempt) {
        conn.end_read();
        uint8_t before[kIndexHeader], after[kIndexHeader];
        // A writer may be changing the header this moment: try again.
        if (!read_index_header(file, before)) continue;
        if (!conn.begin_read(reason)) {
            judged = true;
            return false;
        }
        if (!read_index_header(file, after) || std::memcmp(before, after, kIndexHeader) != 0) continue;
        sqlite_reader::WalSnapshot snapshot;
        snapshot.frames = native32(before + 16);
        // A snapshot whose frames are all in the database file is read from
        // the file alone: no checkpoint writes past the snapshot while it is
        // held, and a writer may start the log over meanwhile.
        if (snapshot.frames != 0 && read_backfilled(file) >= snapshot.frames) snapshot.frames = 0;
        snapshot.checksum[0] = native32(before + 24);
        snapshot.checksum[1] = native32(before + 28);
        std::memcpy(snapshot.salt, before + 32, 8);
        uint16_t size_field = 0;
        std::memcpy(&size_field, before + 14, 2);
        const uint32_t page_size = (size_field & 0xFE00u) | ((size_field & 1u) << 16);
        // The snapshot's size of the database: pages of the file past it
        // are not the snapshot's, and a checkpoint may cut them off the
        // file while it is read.
        const uint32_t snapshot_pages = native32(before + 20);
        sqlite_reader::Bytes wal;
        if (snapshot.frames != 0) {
            const uint64_t length = 32 + uint64_t{snapshot.frames} * (24 + uint64_t{page_size});
            if (length > kMaxImage) {
                reason = std::string(sqlite_reader::kNotSupported) + "file larger than 1 GiB)";
                return false;
            }
            // A checkpoint may truncate the log of a snapshot that the
            // database file holds whole: the log is then read again.
            bool shrunk = false;
            if (!read_all(log, length, wal, reason, &shrunk)) {
                if (shrunk) continue;
                return false;
            }
        }
        bool shrunk = false;
        const uint64_t limit = snapshot_pages != 0 ? uint64_t{snapshot_pages} * page_size : UINT64_MAX;
        if (!read_all(file, limit, image, reason, &shrunk)) {
            if (shrunk) continue;
            return false;
        }
        conn.end_read();
        bool changed = false;
        if (db.open_snapshot(std::move(image), wal, log_path, snapshot, changed, reason)) return true;
        if (!changed) return false;
    }
    reason = std::string(sqlite_reader::kNotSupported) + "the write-ahead log " + log_path +
             " changed while it was read, or its index cannot be read)";
    return false;
}

#endif  // CDBIO_WITH_SQLITE3

// The file read by the reader of sqlite_reader.h: under SQLite's lock where
// the library is there.
class OwnSource {
public:
    // The failure was SQLite's judgement of the file, not the own reader's.
    bool judged_by_sqlite() const { return judged_; }

    bool open(const std::string& path, std::string& reason) {
#ifdef CDBIO_WITH_SQLITE3
        return read_locked(path, db_, reason, judged_);
#else
        return db_.open(path, reason);
#endif
    }

    bool header(int64_t& application_id, int64_t& user_version, std::string&) {
        // As the SQLite library reports them: signed 32-bit values.
        application_id = static_cast<int32_t>(db_.application_id());
        user_version = db_.user_version();
        return true;
    }

    bool table_names(std::set<std::string>& names, std::string&) {
        for (const sqlite_reader::SchemaEntry& e : db_.schema()) {
            if (e.type == "table") names.insert(e.name);
        }
        return true;
    }

    bool column_names(const Table& t, std::set<std::string>& names, std::string& reason) {
        sqlite_reader::TableLayout layout;
        if (!db_.layout(t.name, layout, reason)) return false;
        // Generated columns are not listed, as in the table's column list.
        for (const auto& c : layout.columns) {
            if (!c.generated) names.insert(c.name);
        }
        return true;
    }

    template <class Row>
    bool rows(const Table& t, Row&& row, std::string& reason) {
        std::vector<std::string> columns;
        for (int i = 0; i < t.column_count; ++i) columns.push_back(t.columns[i].name);
        return db_.scan(
            t.name, columns, [&](const Value* in) { return row(in); }, reason);
    }

    // The rows of a table whose columns lead its records in their order:
    // fast(data, size) takes a record (1), declines it (0: row gets its
    // values, decoded as rows decodes them) or refuses it (-1: the scan
    // stops, as when row refuses).
    template <class Fast, class Row>
    bool fused_rows(const Table& t, Fast&& fast, Row&& row, std::string& reason) {
        std::vector<std::string> columns;
        for (int i = 0; i < t.column_count; ++i) columns.push_back(t.columns[i].name);
        sqlite_reader::RowPlan plan;
        if (!db_.plan(t.name, columns, plan, reason)) return false;
        if (!plan.leading(static_cast<size_t>(t.column_count))) return rows(t, row, reason);
        Value values[5];
        std::string bad;
        bool stopped = false;
        const bool ok = db_.walk_rows(
            plan,
            [&](int64_t rowid, const uint8_t* data, size_t size) {
                const int taken = fast(data, size);
                if (taken > 0) return true;
                if (taken == 0) {
                    if (!plan.decode(rowid, data, size, values, bad)) return false;
                    if (row(values)) return true;
                }
                stopped = true;
                return false;
            },
            reason);
        if (!bad.empty()) reason = bad;
        if (stopped) reason.clear();
        return ok;
    }

    // Blobs and texts of in-page payloads point into the image: the sink
    // may keep it instead of a copy of them.
    void lend_image(Sink& sink) { sink.rows_within(db_.image().data(), db_.image().size()); }
    void hand_over_image(Sink& sink) { sink.keep(std::make_shared<sqlite_reader::Bytes>(db_.release_image())); }

private:
    sqlite_reader::Database db_;
    bool judged_ = false;
};

const char* type_name(ValueType type) {
    switch (type) {
        case ValueType::integer: return "an integer";
        case ValueType::real: return "a real number";
        case ValueType::text: return "text";
        case ValueType::blob: return "a blob";
        default: return "NULL";
    }
}

const char* kind_name(Kind kind) {
    switch (kind) {
        case Kind::integer: return "an integer";
        case Kind::blob: return "a blob";
        case Kind::text: return "text";
    }
    return "";
}

class Reader {
public:
    Reader(const std::string& path, std::string& error) : path_(path), error_(error) {}

    template <class Source>
    bool run(Source& source, Sink& sink) {
        dbif::FileInfo st;
        if (!dbif::file_info(path_.c_str(), st)) {
            return fail(std::string("cannot open (") + std::strerror(errno) + ")");
        }
        if (!st.regular) return fail("not a regular file");
        // SQLite takes an empty file for an empty database, with application id 0.
        if (st.size == 0) return fail("empty (0 bytes), not a database file");

        std::string reason;
        if (!source.open(path_, reason)) return fail(reason);
        int64_t id = 0, version = 0;
        if (!source.header(id, version, reason)) return fail(reason);
        if (id != kApplicationId) {
            char buf[80];
            std::snprintf(buf, sizeof buf, "not a database file of this kind (application id 0x%08" PRIX32 ")",
                          static_cast<uint32_t>(id));
            return fail(buf);
        }
        if (version != kUserVersion) {
            return fail("unsupported format version " + std::to_string(version) + " (expected " +
                        std::to_string(kUserVersion) + ")");
        }
        if (!check_schema(source)) return false;
        sink.expect(st.size);
        if constexpr (requires { source.lend_image(sink); }) source.lend_image(sink);
        if (!read_tables(source, sink, std::make_index_sequence<kTables.size()>{})) return false;
        if (const char* table = sink.finish()) return fail(std::string("table ") + table + ": duplicate key");
        if constexpr (requires { source.hand_over_image(sink); }) source.hand_over_image(sink);
        return true;
    }

private:
    bool fail(const std::string& reason) {
        error_ = path_ + ": " + reason;
        return false;
    }

    // Every table and column of the format must be there; more are allowed.
    template <class Source>
    bool check_schema(Source& source) {
        std::set<std::string> tables;
        std::string reason;
        if (!source.table_names(tables, reason)) return fail(reason);
        for (const Table& t : kTables) {
            if (tables.count(t.name) == 0) return fail(std::string("missing table ") + t.name);
            std::set<std::string> names;
            if (!source.column_names(t, names, reason)) return fail(reason);
            for (int c = 0; c < t.column_count; ++c) {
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

    // The records' rows of the own reader, checked and handed to the sink in
    // the walk's loop: a record of the rule (four integer fields in their
    // ranges, a blob, nothing else) is taken (1), or refused as a duplicate
    // key (-1); any other is declined (0), for the checks of every column
    // above to judge and name what is wrong with it.
    auto fast_record(Sink& sink) {
        return [this, &sink](const uint8_t* p, size_t size) -> int {
            constexpr const Table& t = kTables[static_cast<size_t>(TableId::records)];
            if (size < 6) return 0;
            // The header: its length, four one-byte serial types and that
            // of the blob in one or two bytes.
            const uint32_t header = p[0];
            uint32_t blob_type = p[5];
            if (header == 7 && size > 6 && blob_type >= 0x80 && p[6] < 0x80) {
                blob_type = (blob_type & 0x7F) << 7 | p[6];
            } else if (header != 6 || blob_type >= 0x80) {
                return 0;
            }
            if (blob_type < 12 || (blob_type & 1) != 0) return 0;
            // Four integers, and the blob up to the record's end.
            using sqlite_reader::detail::integer_value;
            using sqlite_reader::detail::kIntegerLength;
            const uint32_t l0 = kIntegerLength[p[1]], l1 = kIntegerLength[p[2]], l2 = kIntegerLength[p[3]],
                           l3 = kIntegerLength[p[4]];
            const size_t blob = (blob_type - 12) / 2;
            if (((l0 | l1 | l2 | l3) & 0x80) != 0 || size != header + l0 + l1 + l2 + l3 + blob) return 0;
            const uint8_t* b = p + header;
            int64_t v[4];
            v[0] = integer_value(p[1], b);
            v[1] = integer_value(p[2], b += l0);
            v[2] = integer_value(p[3], b += l1);
            v[3] = integer_value(p[4], b += l2);
            b += l3;
#pragma GCC unroll 4
            for (size_t i = 0; i < 4; ++i) {
                if (v[i] < t.columns[i].lo || v[i] > t.columns[i].hi) return 0;
            }
            if (sink.record(static_cast<uint16_t>(v[0]), static_cast<uint16_t>(v[1]), static_cast<uint16_t>(v[2]),
                            static_cast<uint8_t>(v[3]), b, blob))
                return 1;
            fail(std::string("table ") + t.name + ": duplicate key");
            return -1;
        };
    }

    // The tables in their order, each read by code made for it: with its
    // columns known at compile time, the checks of a row fold into a few
    // compares.
    template <class Source, size_t... T>
    bool read_tables(Source& source, Sink& sink, std::index_sequence<T...>) {
        return (read_table<T>(source, sink) && ...);
    }

    template <size_t T, class Source>
    bool read_table(Source& source, Sink& sink) {
        constexpr const Table& t = kTables[T];
        bool refused = false;  // a row failed the checks; error_ holds why
        auto row = [&](const Value* in) {
            refused = true;
            int64_t v[5] = {};
#pragma GCC unroll 5
            for (int i = 0; i < t.column_count; ++i) {
                const Column& c = t.columns[i];
                ValueType want = c.kind == Kind::integer ? ValueType::integer
                                 : c.kind == Kind::blob  ? ValueType::blob
                                                         : ValueType::text;
                if (in[i].type != want) {
                    return column_fail(
                        t, c, std::string("holds ") + type_name(in[i].type) + ", expected " + kind_name(c.kind));
                }
                if (c.kind != Kind::integer) continue;
                v[i] = in[i].integer;
                if (v[i] < c.lo || v[i] > c.hi) {
                    return column_fail(t, c,
                                       "value " + std::to_string(v[i]) + " out of range (" + std::to_string(c.lo) +
                                           ".." + std::to_string(c.hi) + ")");
                }
            }
            bool added = false;
            switch (t.id) {
                case TableId::records:
                    added = sink.record(static_cast<uint16_t>(v[0]), static_cast<uint16_t>(v[1]),
                                        static_cast<uint16_t>(v[2]), static_cast<uint8_t>(v[3]), in[4].data,
                                        in[4].data ? in[4].size : 0);
                    break;
                case TableId::settings: {
                    std::string name(reinterpret_cast<const char*>(in[0].data), in[0].data ? in[0].size : 0);
                    int64_t value = in[1].integer;
                    if (name == kCountryCode && (value < INT32_MIN || value > INT32_MAX)) {
                        return column_fail(t, t.columns[1],
                                           "value " + std::to_string(value) + " of country_code out of range");
                    }
                    added = sink.setting(name, value);
                    break;
                }
                case TableId::devices:
                    added = sink.device(static_cast<uint16_t>(v[0]), static_cast<uint8_t>(v[1]));
                    break;
                case TableId::port_map:
                    added = sink.port_map(static_cast<uint8_t>(v[0]), static_cast<uint8_t>(v[1]),
                                          static_cast<uint8_t>(v[2]), static_cast<uint16_t>(v[3]),
                                          static_cast<uint16_t>(v[4]));
                    break;
                case TableId::phy_ports:
                    added = sink.phy_port(static_cast<uint8_t>(v[0]), static_cast<uint8_t>(v[1]),
                                          static_cast<uint16_t>(v[2]));
                    break;
            }
            if (!added) return fail(std::string("table ") + t.name + ": duplicate key");
            refused = false;
            return true;
        };
        std::string reason;
        bool read = false;
        if constexpr (t.id == TableId::records && std::is_same_v<Source, OwnSource>) {
            auto take = fast_record(sink);
            auto fast = [&](const uint8_t* p, size_t size) {
                const int taken = take(p, size);
                refused = taken < 0;
                return taken;
            };
            read = source.fused_rows(t, fast, row, reason);
        } else {
            read = source.rows(t, row, reason);
        }
        if (read) return true;
        return refused ? false : fail(reason);
    }

    const std::string& path_;
    std::string& error_;
};

#ifdef CDBIO_WITH_SQLITE3
constexpr bool kWithLibrary = true;
#else
constexpr bool kWithLibrary = false;
#endif

// The own reader's verdict. False with final set when the file is refused
// for good: by SQLite's own calls, or where no library is there to judge.
bool read_own(const std::string& path, Sink& sink, std::string& error, bool& final) {
    final = !kWithLibrary;
    try {
        OwnSource source;
        if (Reader(path, error).run(source, sink)) return true;
        final = final || source.judged_by_sqlite();
    } catch (const std::bad_alloc&) {
        error = path + ": cannot read (out of memory)";
    }
    return false;
}

}  // namespace

// Whatever the own reader declines (damaged, not supported, too large, out
// of memory, a read error, a value it refuses) the library reads anew: only
// the library's refusal is final.
bool read_file(const std::string& path, Sink& sink, std::string& error, Backend backend) try {
    if (backend != Backend::sqlite3) {
        bool final = false;
        if (read_own(path, sink, error, final)) return true;
        if (backend == Backend::own || final || !sink.restart()) return false;
        error.clear();
    }
#ifdef CDBIO_WITH_SQLITE3
    SqliteSource source;
    return Reader(path, error).run(source, sink);
#else
    error = path + ": cannot read (built without the SQLite library)";
    return false;
#endif
} catch (const std::bad_alloc&) {
    error = path + ": cannot read (out of memory)";
    return false;
}

bool read_file(const std::string& path, Sink& sink, std::string& error) {
    return read_file(path, sink, error, kDefaultBackend);
}

}  // namespace cdbio::format
