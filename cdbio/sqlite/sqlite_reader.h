// The own reader of SQLite database files: it decodes a file image that
// the SQLite library has read under its lock (cdbio/lib/format.cpp), so that
// a file is read in one pass, and declines what it does not support, which
// the library then reads. It takes the whole file as an image in memory and
// walks the b-trees of the schema and of single tables; it evaluates no SQL. Files come from
// elsewhere: every offset, length and page number read from the file is
// checked against the image, and page walks refuse pages used twice.
//
// The committed frames of a "-wal" file are read as SQLite reads them. The
// schema's statements are parsed by a strict parser of a subset of SQL, so
// that no file opens whose schema SQLite would refuse.
//
// Refused with "damaged file": broken structure (SQLite refuses most such
// files; where it reads past the damage, this reader refuses all the same).
// Refused with "not supported": text encodings other than UTF-8,
// statements outside the subset (virtual tables, UNIQUE and foreign key
// constraints, temporary objects, ...), records without a column that has a
// default value. A hot rollback journal (a write to be rolled back) is
// refused with a message of its own, see pending_write.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <new>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "cdbio/sqlite/schema_sql.h"

namespace cdbio::sqlite_reader {

// The start of the reasons for what this reader declines as not supported,
// as opposed to damaged or foreign files; a caller may read such a file with
// the SQLite library instead.
inline constexpr const char* kNotSupported = "cannot read (not supported: ";

// The bytes of a file. Growing it leaves the new bytes as they are, for a
// read that fills them at once: a file image is not cleared before it is
// read.
template <class T>
struct UninitializedAllocator : std::allocator<T> {
    template <class U>
    struct rebind {
        using other = UninitializedAllocator<U>;
    };
    UninitializedAllocator() = default;
    template <class U>
    UninitializedAllocator(const UninitializedAllocator<U>&) noexcept {}
    template <class U>
    void construct(U* p) noexcept(std::is_nothrow_default_constructible_v<U>) {
        ::new (static_cast<void*>(p)) U;
    }
    template <class U, class... Args>
    void construct(U* p, Args&&... args) {
        ::new (static_cast<void*>(p)) U(std::forward<Args>(args)...);
    }
};
using Bytes = std::vector<uint8_t, UninitializedAllocator<uint8_t>>;

enum class Type : uint8_t { null, integer, real, text, blob };

// One value of a row. Text and blob bytes point into a buffer that lives
// until the row callback returns.
struct Value {
    Type type = Type::null;
    int64_t integer = 0;
    double real = 0;
    const uint8_t* data = nullptr;
    size_t size = 0;
};

// A row of sqlite_schema.
struct SchemaEntry {
    std::string type;
    std::string name;
    std::string tbl_name;
    int64_t rootpage = 0;
    std::string sql;
};

// True, with a reason, when the database at path has a hot rollback journal:
// a write that was never completed and is to be rolled back before the file
// can be read.
bool pending_write(const std::string& path, std::string& reason);

// The frames of a write-ahead log that one read transaction of SQLite sees:
// the log up to and including a commit frame.
struct WalSnapshot {
    uint32_t frames = 0;        // the snapshot's last frame; 0: the database file alone
    uint8_t salt[8] = {};       // the log's salts, as its header holds them
    uint32_t checksum[2] = {};  // the log's running checksum at that frame
};

// SQLite's length limit of a string or blob, and of a row's record, as
// SQLite is built by default.
inline constexpr uint64_t kDefaultLengthLimit = 1000000000;

// The bytes of a database file that SQLite's page count covers, from the
// file's first bytes (header, at least its first 100 bytes) and its size:
// the pages that a valid header counts, or the whole file. Pages past them
// are not part of the database.
uint64_t database_extent(const uint8_t* header, size_t header_size, uint64_t file_size);

class Database;

// How the rows of a table are decoded into the values of named columns (made
// by Database::plan).
class RowPlan {
public:
    // The number of values of a row.
    size_t width() const { return width_; }
    // True when the n wanted columns are the record's first n fields in
    // their order, with nothing else to set: a caller may decode such
    // records itself.
    bool leading(size_t n) const;
    // Decodes the row of rowid, whose record is the size bytes at data, into
    // values (width() of them). False with bad set when the record is
    // damaged, or not supported.
    bool decode(int64_t rowid, const uint8_t* data, size_t size, Value* values, std::string& bad) const;
    // For a record longer than the length limit: true, with bad set, when
    // a wanted value is longer than the limit (SQLite refuses to read it).
    bool too_long(const uint8_t* data, size_t size, std::string& bad) const;

private:
    friend class Database;
    struct Declared {
        std::string name;
        bool has_default = false;
        bool real = false;
    };
    std::string table_;
    uint32_t root_ = 0;
    bool table_tree_ = true;   // a rowid table's b-tree
    std::vector<int> source_;  // per value: its record field, -2 the rowid
    std::vector<Declared> declared_;
    size_t keep_ = 0;                                // the fields decoded
    std::vector<int> slot_of_;                       // per field below keep_: its value, or -1
    std::vector<std::pair<size_t, size_t>> copies_;  // (to, from)
    std::vector<size_t> rowid_slots_, real_slots_;
    bool unstored_ = false;
    bool in_place_ = true;     // field f gives value f
    bool rearranged_ = false;  // values to set after the fields
    size_t width_ = 0;
    uint64_t length_limit_ = kDefaultLengthLimit;
};

class Database {
public:
    // The length limit of the SQLite library that judges the file: rows
    // whose records are longer are refused, as SQLite refuses them.
    void set_length_limit(uint64_t limit) { length_limit_ = limit; }

    // Loads the file at path and reads its header and schema. On failure
    // returns false and stores a reason of the form "not an SQLite database
    // file" or "cannot read (...)".
    bool open(const std::string& path, std::string& reason);
    // The same for a file image already in memory.
    bool open_image(Bytes image, std::string& reason);
    // The same for a file image and its log as a snapshot names them: the
    // frames up to snapshot.frames are read, none after. When the log does
    // not hold them as named (it was started over since the snapshot was
    // taken) returns false with changed set.
    bool open_snapshot(Bytes image, const Bytes& wal, const std::string& wal_path, const WalSnapshot& snapshot,
                       bool& changed, std::string& reason);

    // The file image that the values of a scan point into; taken away by
    // release_image (its bytes stay where they are), after which the
    // database reads nothing.
    const Bytes& image() const { return image_; }
    Bytes release_image() { return std::move(image_); }

    uint32_t application_id() const { return application_id_; }
    int32_t user_version() const { return user_version_; }
    uint32_t page_size() const { return page_size_; }
    const std::vector<SchemaEntry>& schema() const { return schema_; }

    // The layout of the table with this name (exact match), or false with a
    // reason.
    bool layout(const std::string& table, TableLayout& out, std::string& reason) const;

    // Calls row for every row of the table, in the order of its b-tree, with
    // the values of the named columns in the given order. A false result of
    // row stops the scan; scan then returns false with an empty reason.
    using RowFn = std::function<bool(const Value* values)>;
    bool scan(const std::string& table, const std::vector<std::string>& columns, const RowFn& row,
              std::string& reason) const;

    // The plan of a scan of the named columns of a table, or false with a
    // reason.
    bool plan(const std::string& table, const std::vector<std::string>& columns, RowPlan& out,
              std::string& reason) const;
    // Walks the table of plan, calling fn(int64_t rowid, const uint8_t* data,
    // size_t size) with the record of every row, in the order of its b-tree;
    // the bytes lie in the image, or (a record that spills to overflow pages)
    // in a buffer valid until fn returns. A false result of fn stops the walk
    // and clears reason. Defined in cdbio/sqlite/btree.h.
    template <class Fn>
    bool walk_rows(const RowPlan& plan, Fn&& fn, std::string& reason) const;

private:
    bool read_header(std::string& reason);
    bool read_schema(std::string& reason);
    bool check_schema(std::string& reason);

    Bytes image_;
    uint32_t page_size_ = 0;
    uint32_t usable_ = 0;
    uint32_t page_count_ = 0;
    uint64_t length_limit_ = kDefaultLengthLimit;
    uint32_t application_id_ = 0;
    int32_t user_version_ = 0;
    std::vector<SchemaEntry> schema_;
    std::vector<TableLayout> layouts_;  // of the tables in schema_, by position
};

}  // namespace cdbio::sqlite_reader
