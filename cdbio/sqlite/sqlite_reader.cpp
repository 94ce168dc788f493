// Read-only access to SQLite database files: the file header, the schema
// table on page 1, table b-trees (rowid tables) and index b-trees (WITHOUT
// ROWID tables), records and overflow chains.
#include "cdbio/sqlite/sqlite_reader.h"

#include "cdbio/sqlite/btree.h"

#include "cdbio/sqlite/schema_sql.h"
#include "dbif/files.h"

#ifndef _WIN32
#include <fcntl.h>
#include <unistd.h>
#endif

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <unordered_map>
#include <unordered_set>
#include <utility>

namespace cdbio::sqlite_reader {

namespace {

using namespace detail;

constexpr uint64_t kMaxFileSize = uint64_t{1} << 30;  // files up to 1 GiB


// Checks a record and decodes its first keep fields, field f into
// out[slot_of[f]] (none when slot_of[f] < 0; out[f] when slot_of is null);
// fields past keep are only measured. count receives the number of fields.
// Returns false when the record's header or its fields run outside the
// payload.
bool decode_record(const Payload& payload, const int* slot_of, Value* out, size_t keep, size_t& count) {
    count = 0;
    const uint8_t *types = nullptr, *types_end = nullptr;
    if (!record_header(payload, types, types_end)) return false;
    const uint8_t* body = types_end;
    const uint8_t* end = payload.data + payload.size;
    size_t field = 0;
    while (types < types_end) {
        uint64_t st = 0, len = 0;
        if (!next_field(types, types_end, body, end, st, len)) return false;
        if (field < keep) {
            const int slot = slot_of ? slot_of[field] : static_cast<int>(field);
            if (slot >= 0) decode_value(st, body, len, out[slot]);
        }
        body += len;
        ++field;
    }
    count = field;
    // The fields fill the payload exactly.
    return body == end;
}

// decode_record for keep = N and no slot map (field f into out[f]),
// unrolled: the records of the tables whose wanted columns lead their
// records in their order.
template <size_t N>
bool decode_leading(const Payload& payload, Value* out, size_t& count) {
    count = 0;
    const uint8_t *types = nullptr, *types_end = nullptr;
    if (!record_header(payload, types, types_end)) return false;
    const uint8_t* body = types_end;
    const uint8_t* end = payload.data + payload.size;
    size_t field = 0;
    // The rule: the first N serial types take one byte each.
    uint8_t high = 0;
    if (static_cast<size_t>(types_end - types) >= N) {
#pragma GCC unroll 8
        for (size_t i = 0; i < N; ++i) high |= types[i];
    }
    if (static_cast<size_t>(types_end - types) >= N && high < 0x80) {
#pragma GCC unroll 8
        for (; field < N; ++field) {
            const uint64_t st = types[field];
            const int8_t l = kLength[st];
            if (l < 0 || static_cast<uint64_t>(end - body) < static_cast<uint64_t>(l)) return false;
            decode_value(st, body, static_cast<uint64_t>(l), out[field]);
            body += l;
        }
        types += N;
    } else {
#pragma GCC unroll 8
        for (; field < N; ++field) {
            if (types >= types_end) break;
            uint64_t st = 0, len = 0;
            if (!next_field(types, types_end, body, end, st, len)) return false;
            decode_value(st, body, len, out[field]);
            body += len;
        }
    }
    while (types < types_end) {
        uint64_t st = 0, len = 0;
        if (!next_field(types, types_end, body, end, st, len)) return false;
        body += len;
        ++field;
    }
    count = field;
    return body == end;
}

// SQLite refuses to read a text or blob longer than its length limit: true,
// with the reason, when one of the n values is. Only a record longer than
// the limit can hold one: the callers test that first.
bool too_big_value(const Value* v, size_t n, uint64_t limit, std::string& reason) {
    for (size_t i = 0; i < n; ++i) {
        if ((v[i].type == Type::text || v[i].type == Type::blob) && v[i].size > limit) {
            reason = "cannot read (string or blob too big: " + std::to_string(v[i].size) +
                     " bytes, more than the limit of " + std::to_string(limit) + ")";
            return true;
        }
    }
    return false;
}

bool read_whole_file(const std::string& path, Bytes& out, std::string& reason, bool missing_is_empty = false) {
    FILE* f = dbif::open_file(path.c_str(), "rb");
    if (f == nullptr) {
        out.clear();
        if (missing_is_empty && errno == ENOENT) return true;
        reason = std::string("cannot open (") + std::strerror(errno) + ")";
        return false;
    }
    out.clear();
    uint8_t chunk[65536];
    size_t n;
    while ((n = std::fread(chunk, 1, sizeof chunk, f)) > 0) {
        if (out.size() + n > kMaxFileSize) {
            std::fclose(f);
            reason = not_supported("file larger than 1 GiB");
            return false;
        }
        out.insert(out.end(), chunk, chunk + n);
    }
    bool failed = std::ferror(f) != 0;
    std::fclose(f);
    if (failed) {
        reason = "cannot read (read error)";
        return false;
    }
    return true;
}

// ---------------------------------------------------------------- write-ahead log

constexpr uint32_t kWalMagic = 0x377f0682;  // | 1: checksums of big-endian words
constexpr uint32_t kWalVersion = 3007000;
constexpr size_t kWalHeader = 32;
constexpr size_t kFrameHeader = 24;

// The running checksum of the log: pairs of 32-bit words, in the byte order
// that the log's magic number names.
void wal_checksum(bool big, const uint8_t* p, size_t n, uint32_t& s0, uint32_t& s1) {
    auto word = [big](const uint8_t* q) {
        return big ? be32(q) : uint32_t{q[3]} << 24 | uint32_t{q[2]} << 16 | uint32_t{q[1]} << 8 | q[0];
    };
    for (size_t i = 0; i + 8 <= n; i += 8) {
        s0 += word(p + i) + s1;
        s1 += word(p + i + 4) + s0;
    }
}

// Puts the committed frames of a write-ahead log into the image, as SQLite
// reads a database with its log. A log whose header is damaged, and frames
// after the first that does not belong to the log (other salts, a wrong
// checksum: left over from before a checkpoint), hold nothing.
//
// With a snapshot, the log holds exactly the frames that it names, and only
// those are read; changed is set when the log does not hold them (it was
// started over since the snapshot was taken).
bool apply_wal(const Bytes& wal, Bytes& image, const std::string& wal_path, std::string& reason,
               const WalSnapshot* snapshot = nullptr, bool* changed = nullptr) {
    if (snapshot != nullptr && snapshot->frames == 0) return true;
    auto gone = [&] {
        if (changed != nullptr) *changed = true;
        reason = not_supported("the write-ahead log " + wal_path + " changed while it was read");
        return false;
    };
    if (wal.size() < kWalHeader) return snapshot == nullptr || gone();
    const uint8_t* h = wal.data();
    uint32_t magic = be32(h);
    uint32_t page_size = be32(h + 8);
    if ((magic & ~uint32_t{1}) != kWalMagic || page_size < 512 || page_size > 65536 ||
        (page_size & (page_size - 1)) != 0) {
        return snapshot == nullptr || gone();
    }
    const bool big = (magic & 1) != 0;
    uint32_t s0 = 0, s1 = 0;
    wal_checksum(big, h, 24, s0, s1);
    if (s0 != be32(h + 24) || s1 != be32(h + 28)) return snapshot == nullptr || gone();
    if (snapshot != nullptr && std::memcmp(h + 16, snapshot->salt, 8) != 0) return gone();
    if (be32(h + 4) != kWalVersion) {
        reason = not_supported("write-ahead log " + wal_path + " of version " + std::to_string(be32(h + 4)));
        return false;
    }
    std::vector<std::pair<uint32_t, size_t>> frames;  // page number, offset of the page in the log
    size_t committed = 0;                             // frames up to the last commit
    uint32_t pages = 0;                               // the database's size at that commit
    const size_t limit = snapshot != nullptr ? snapshot->frames : SIZE_MAX;
    for (size_t off = kWalHeader; frames.size() < limit && off + kFrameHeader + page_size <= wal.size();
         off += kFrameHeader + page_size) {
        const uint8_t* f = wal.data() + off;
        uint32_t number = be32(f);
        if (number == 0 || std::memcmp(f + 8, h + 16, 8) != 0) break;
        uint32_t c0 = s0, c1 = s1;
        wal_checksum(big, f, 8, c0, c1);
        wal_checksum(big, f + kFrameHeader, page_size, c0, c1);
        if (c0 != be32(f + 16) || c1 != be32(f + 20)) break;
        s0 = c0;
        s1 = c1;
        frames.emplace_back(number, off + kFrameHeader);
        if (be32(f + 4) != 0) {
            committed = frames.size();
            pages = be32(f + 4);
        }
    }
    if (snapshot != nullptr &&
        (committed != snapshot->frames || s0 != snapshot->checksum[0] || s1 != snapshot->checksum[1])) {
        return gone();
    }
    if (committed == 0) return true;
    uint32_t db_page_size = 0;
    if (image.size() >= kHeaderSize) {
        db_page_size = be16(image.data() + 16);
        if (db_page_size == 1) db_page_size = 65536;
    }
    if (image.empty() || db_page_size != page_size) {
        reason = not_supported("the write-ahead log " + wal_path +
                               " holds pages of another size than the database's; checkpoint it first");
        return false;
    }
    // The commit names the database's size. Pages that neither the file nor
    // the log holds read as zeros to SQLite; this reader takes no more
    // memory than its input holds, and leaves such a file to SQLite.
    const uint64_t held = image.size() / page_size + committed;
    if (pages > held) {
        reason = not_supported("the write-ahead log " + wal_path + " makes the database " + std::to_string(pages) +
                               " pages long, more than the files hold");
        return false;
    }
    if (uint64_t{pages} * page_size > kMaxFileSize) {
        reason = not_supported("file larger than 1 GiB");
        return false;
    }
    image.resize(size_t{pages} * page_size, 0);
    for (size_t i = 0; i < committed; ++i) {
        auto [number, at] = frames[i];
        if (number <= pages) std::memcpy(image.data() + size_t{number - 1} * page_size, wal.data() + at, page_size);
    }
    return true;
}

// ---------------------------------------------------------------- rollback journal

// True when another process holds the write lock that SQLite's writers take
// (on the byte after the pending byte) before they write a journal.
bool writer_active(const std::string& path) {
#ifdef _WIN32
    (void)path;
    return false;
#else
    int fd = ::open(path.c_str(), O_RDONLY);
    if (fd < 0) return false;
    struct flock lock {};
    lock.l_type = F_WRLCK;
    lock.l_whence = SEEK_SET;
    lock.l_start = 0x40000001;
    lock.l_len = 1;
    bool held = ::fcntl(fd, F_GETLK, &lock) == 0 && lock.l_type != F_UNLCK;
    ::close(fd);
    return held;
#endif
}

}  // namespace

bool pending_write(const std::string& path, std::string& reason) {
    // SQLite's test: a journal that is not empty and does not start with a
    // zero byte, beside a database that is not empty and has no writer.
    const std::string journal = path + "-journal";
    FILE* j = dbif::open_file(journal.c_str(), "rb");
    if (j == nullptr) return false;
    int first = std::fgetc(j);
    std::fclose(j);
    if (first == EOF || first == 0) return false;
    FILE* d = dbif::open_file(path.c_str(), "rb");
    if (d == nullptr) return false;
    bool empty = std::fgetc(d) == EOF;
    std::fclose(d);
    if (empty || writer_active(path)) return false;
    reason = "cannot read (an unfinished write is pending: the rollback journal " + journal +
             " holds the old contents of a write that was never completed; opening the database once with "
             "write access rolls it back)";
    return true;
}

bool Database::open(const std::string& path, std::string& reason) {
    if (pending_write(path, reason)) return false;
    Bytes image, wal;
    if (!read_whole_file(path, image, reason)) return false;
    // SQLite reads the log of any database that is not empty, whatever
    // its header says.
    if (!image.empty()) {
        if (!read_whole_file(path + "-wal", wal, reason, true)) return false;
        if (!apply_wal(wal, image, path + "-wal", reason)) return false;
    }
    return open_image(std::move(image), reason);
}

bool Database::open_snapshot(Bytes image, const Bytes& wal, const std::string& wal_path, const WalSnapshot& snapshot,
                             bool& changed, std::string& reason) {
    changed = false;
    if (!image.empty() && !apply_wal(wal, image, wal_path, reason, &snapshot, &changed)) return false;
    return open_image(std::move(image), reason);
}

bool Database::open_image(Bytes image, std::string& reason) {
    image_ = std::move(image);
    schema_.clear();
    layouts_.clear();
    application_id_ = 0;
    user_version_ = 0;
    page_count_ = 0;
    // An empty file is an empty database.
    if (image_.empty()) return true;
    return read_header(reason) && read_schema(reason);
}

uint64_t database_extent(const uint8_t* header, size_t header_size, uint64_t file_size) {
    if (header_size < kHeaderSize) return file_size;
    uint32_t size = be16(header + 16);
    if (size == 1) size = 65536;
    if (size < 512 || size > 65536 || (size & (size - 1)) != 0) return file_size;
    // The page count in the header holds when the change counter agrees
    // (as read_header takes it).
    const uint32_t pages = be32(header + 28);
    if (pages == 0 || be32(header + 24) != be32(header + 92)) return file_size;
    return std::min<uint64_t>(uint64_t{pages} * size, file_size);
}

bool Database::read_header(std::string& reason) {
    static constexpr char kMagic[] = "SQLite format 3";  // with its NUL: 16 bytes
    const uint8_t* h = image_.data();
    if (image_.size() < kHeaderSize || std::memcmp(h, kMagic, 16) != 0) {
        reason = "not an SQLite database file";
        return false;
    }
    uint32_t size = be16(h + 16);
    if (size == 1) size = 65536;
    uint32_t reserved = h[20];
    bool pow2 = size >= 512 && size <= 65536 && (size & (size - 1)) == 0;
    // Read version above 2, odd payload fractions or a usable size below 480
    // make a file that SQLite itself refuses.
    if (!pow2 || h[19] > 2 || h[21] != 64 || h[22] != 32 || h[23] != 32 || size - reserved < 480) {
        reason = "not an SQLite database file";
        return false;
    }
    page_size_ = size;
    usable_ = size - reserved;
    uint64_t file_pages = image_.size() / page_size_;
    uint32_t header_pages = be32(h + 28);
    // The page count in the header holds when the change counter agrees.
    uint64_t pages = header_pages != 0 && be32(h + 24) == be32(h + 92) ? header_pages : file_pages;
    if (pages > file_pages || pages == 0) {
        reason = damaged("file truncated (" + std::to_string(pages) + " pages, the file holds " +
                         std::to_string(file_pages) + ")");
        return false;
    }
    uint32_t encoding = be32(h + 56);
    if (encoding != 1 && encoding != 0) {
        reason = not_supported(encoding == 2 || encoding == 3 ? "text encoding UTF-16; only UTF-8 is supported"
                                                              : "text encoding " + std::to_string(encoding));
        return false;
    }
    uint32_t schema_format = h[47];  // SQLite keeps the low byte only
    if (schema_format > 4) {
        reason = not_supported("schema format number " + std::to_string(schema_format));
        return false;
    }
    page_count_ = static_cast<uint32_t>(pages);
    user_version_ = static_cast<int32_t>(be32(h + 60));
    application_id_ = be32(h + 68);
    return true;
}

bool Database::read_schema(std::string& reason) {
    Walker walker(image_, page_size_, usable_, page_count_, length_limit_, reason);
    walker.pointer_map_ = be32(image_.data() + 52) != 0;
    Value f[5];
    size_t count = 0;
    bool bad = false;
    std::string long_value;
    bool ok = walker.walk(
        1, true,
        [&](int64_t, const Payload& payload) {
            if (!decode_record(payload, nullptr, f, 5, count) || count < 5 || f[0].type != Type::text ||
                f[1].type != Type::text || f[2].type != Type::text || f[3].type != Type::integer ||
                (f[4].type != Type::text && f[4].type != Type::null)) {
                bad = true;
                return false;
            }
            auto text = [](const Value& v) { return std::string(reinterpret_cast<const char*>(v.data), v.size); };
            schema_.push_back(
                {text(f[0]), text(f[1]), text(f[2]), f[3].integer, f[4].type == Type::null ? "" : text(f[4])});
            return true;
        },
        [&](const Payload& payload) {
            Value v[5];
            size_t n = 0;
            return !decode_record(payload, nullptr, v, 5, n) || !too_big_value(v, 5, length_limit_, long_value);
        });
    if (bad) reason = damaged("bad schema record");
    if (!long_value.empty()) {
        reason = long_value;
        return false;
    }
    return ok && check_schema(reason);
}

// The schema as SQLite reads it: every statement parses, names what its row
// says, and each name and root page is used once.
bool Database::check_schema(std::string& reason) {
    layouts_.assign(schema_.size(), TableLayout{});
    std::vector<Statement> parsed(schema_.size());
    std::unordered_map<std::string, size_t> by_name;  // upper-case name: entry
    std::unordered_set<int64_t> roots;
    for (size_t i = 0; i < schema_.size(); ++i) {
        const SchemaEntry& e = schema_[i];
        const std::string what = "schema entry '" + e.name + "'";
        auto find_table = [&](const std::string& name) -> int {
            auto it = by_name.find(upper(name));
            if (it == by_name.end() || parsed[it->second].kind != Statement::Kind::table) return -1;
            return static_cast<int>(it->second);
        };
        if (!by_name.emplace(upper(e.name), i).second) {
            reason = damaged("two schema entries named '" + e.name + "'");
            return false;
        }
        bool has_root = true;
        if (e.sql.empty()) {
            // The index of a primary key that is not the rowid: SQLite writes
            // no statement for it.
            int t = find_table(e.tbl_name);
            if (!equal_nocase(e.type, "index") || t < 0 || !layouts_[static_cast<size_t>(t)].key_index ||
                !equal_nocase(e.name, "sqlite_autoindex_" + schema_[static_cast<size_t>(t)].name + "_1")) {
                reason = damaged(what + " has no statement");
                return false;
            }
            parsed[i].kind = Statement::Kind::index;
            layouts_[static_cast<size_t>(t)].key_index = false;  // found
        } else {
            // SQLite runs a statement only when its first two letters are "cr".
            std::string why;
            if (e.sql.size() < 2 || (e.sql[0] | 0x20) != 'c' || (e.sql[1] | 0x20) != 'r') {
                reason = damaged(what + " holds no CREATE statement");
                return false;
            }
            if (!parse_statement(e.sql, parsed[i], why)) {
                reason = not_supported(what + ": " + why);
                return false;
            }
            Statement& st = parsed[i];
            static constexpr const char* kTypes[] = {"table", "index", "view", "trigger"};
            bool on_table = st.kind == Statement::Kind::index || st.kind == Statement::Kind::trigger;
            if (!equal_nocase(e.type, kTypes[static_cast<size_t>(st.kind)]) || !equal_nocase(e.name, st.name) ||
                !equal_nocase(e.tbl_name, on_table ? st.table : st.name)) {
                reason = damaged(what + " does not match its statement");
                return false;
            }
            if (st.kind == Statement::Kind::table) {
                if (e.name.size() >= 7 && equal_nocase(e.name.substr(0, 7), "sqlite_") &&
                    !equal_nocase(e.name, "sqlite_sequence") && !equal_nocase(e.name, "sqlite_stat1") &&
                    !equal_nocase(e.name, "sqlite_stat4")) {
                    reason = not_supported("table " + e.name);
                    return false;
                }
                layouts_[i] = std::move(st.layout);
            } else if (on_table) {
                int t = find_table(st.table);
                if (t < 0 || equal_nocase(st.table.substr(0, 7), "sqlite_")) {
                    reason = damaged(what + " is on no table of the schema");
                    return false;
                }
                has_root = st.kind == Statement::Kind::index;
                for (const std::string& c : st.columns) {
                    bool found = false;
                    for (const auto& col : layouts_[static_cast<size_t>(t)].columns)
                        found = found || equal_nocase(col.name, c);
                    if (!found) {
                        reason = damaged(what + " indexes no column " + c);
                        return false;
                    }
                }
            } else {
                has_root = false;
            }
        }
        if (!has_root) {
            if (e.rootpage != 0) {
                reason = damaged(what + " has a root page");
                return false;
            }
            continue;
        }
        if (e.rootpage < 2 || e.rootpage > page_count_) {
            reason = damaged(what + " has root page " + std::to_string(e.rootpage));
            return false;
        }
        if (!roots.insert(e.rootpage).second) {
            reason = damaged("root page " + std::to_string(e.rootpage) + " used twice");
            return false;
        }
    }
    for (TableLayout& l : layouts_) l.key_index = false;
    return true;
}

bool Database::layout(const std::string& table, TableLayout& out, std::string& reason) const {
    for (size_t i = 0; i < schema_.size(); ++i) {
        if (schema_[i].type != "table" || schema_[i].name != table) continue;
        out = layouts_[i];
        return true;
    }
    reason = "cannot read (no such table: " + table + ")";
    return false;
}

bool Database::plan(const std::string& table, const std::vector<std::string>& columns, RowPlan& out,
                    std::string& reason) const {
    out = RowPlan{};
    out.table_ = table;
    TableLayout l;
    if (!layout(table, l, reason)) return false;
    int64_t root = 0;
    for (const SchemaEntry& e : schema_) {
        if (e.type == "table" && e.name == table) root = e.rootpage;
    }
    out.root_ = static_cast<uint32_t>(root);
    out.table_tree_ = !l.without_rowid;
    // For each wanted column: its record field, or -2 for the rowid.
    std::vector<int>& source = out.source_;
    for (const std::string& name : columns) {
        int found = -1;
        for (size_t c = 0; c < l.columns.size() && found < 0; ++c) {
            if (l.columns[c].name == name) found = static_cast<int>(c);
        }
        for (size_t c = 0; c < l.columns.size() && found < 0; ++c) {
            if (equal_nocase(l.columns[c].name, name)) found = static_cast<int>(c);
        }
        if (found < 0 || l.columns[static_cast<size_t>(found)].generated) {
            reason = "cannot read (table " + table + ": no stored column " + name + ")";
            return false;
        }
        source.push_back(found == l.rowid_alias ? -2 : l.field_of[static_cast<size_t>(found)]);
        const TableLayout::Column& c = l.columns[static_cast<size_t>(found)];
        out.declared_.push_back({c.name, c.has_default, c.real});
    }
    // Only the fields up to the last wanted one are decoded, each straight
    // into its place in the row; a column asked for twice is copied.
    size_t keep = 0;
    for (int f : source) {
        if (f >= 0 && static_cast<size_t>(f) + 1 > keep) keep = static_cast<size_t>(f) + 1;
    }
    out.keep_ = keep;
    out.slot_of_.assign(keep, -1);
    for (size_t i = 0; i < source.size(); ++i) {
        if (source[i] == -2) {
            out.rowid_slots_.push_back(i);
        } else if (source[i] < 0) {
            out.unstored_ = true;
        } else if (out.slot_of_[static_cast<size_t>(source[i])] < 0) {
            out.slot_of_[static_cast<size_t>(source[i])] = static_cast<int>(i);
        } else {
            out.copies_.emplace_back(i, static_cast<size_t>(out.slot_of_[static_cast<size_t>(source[i])]));
        }
        if (out.declared_[i].real) out.real_slots_.push_back(i);
    }
    // Fields that go to the slots of their own number need no map.
    out.in_place_ = true;
    for (size_t f = 0; f < keep; ++f) out.in_place_ = out.in_place_ && out.slot_of_[f] == static_cast<int>(f);
    out.width_ = std::max(columns.size(), keep);
    out.rearranged_ = !out.rowid_slots_.empty() || !out.copies_.empty() || !out.real_slots_.empty();
    out.length_limit_ = length_limit_;
    return true;
}

bool RowPlan::leading(size_t n) const {
    return in_place_ && keep_ == n && source_.size() == n && !rearranged_ && !unstored_;
}

bool RowPlan::decode(int64_t rowid, const uint8_t* data, size_t size, Value* values, std::string& bad) const {
    const Payload payload{data, size};
    const int* map = in_place_ ? nullptr : slot_of_.data();
    size_t count = 0;
    const bool decoded = map == nullptr && keep_ == 5 ? decode_leading<5>(payload, values, count)
                                                      : decode_record(payload, map, values, keep_, count);
    if (!decoded) {
        bad = damaged("bad record in table " + table_);
        return false;
    }
    if (count < keep_ || unstored_) {
        for (size_t i = 0; i < source_.size(); ++i) {
            if (source_[i] == -2 || (source_[i] >= 0 && static_cast<size_t>(source_[i]) < count)) continue;
            // Fields missing from a short record are NULL.
            if (declared_[i].has_default) {
                // SQLite gives the column's default, which this reader
                // does not evaluate.
                bad = not_supported("table " + table_ + ": a record without column " + declared_[i].name +
                                    ", which has a default value");
                return false;
            }
            values[i] = Value{};
        }
    }
    if (rearranged_) {
        for (size_t i : rowid_slots_) values[i] = Value{.type = Type::integer, .integer = rowid};
        for (auto [to, from] : copies_) values[to] = values[from];
        for (size_t i : real_slots_) {
            if (values[i].type == Type::integer) {
                values[i].type = Type::real;
                values[i].real = static_cast<double>(values[i].integer);
            }
        }
    }
    return true;
}

bool RowPlan::too_long(const uint8_t* data, size_t size, std::string& bad) const {
    // A record over the length limit: its wanted fields are measured.
    std::vector<Value> v(width_);
    size_t n = 0;
    return decode_record(Payload{data, size}, in_place_ ? nullptr : slot_of_.data(), v.data(), keep_, n) &&
           too_big_value(v.data(), source_.size(), length_limit_, bad);
}

bool Database::scan(const std::string& table, const std::vector<std::string>& columns, const RowFn& row,
                    std::string& reason) const {
    RowPlan plan;
    if (!this->plan(table, columns, plan, reason)) return false;
    std::vector<Value> values(plan.width());
    std::string bad;
    bool stopped = false;
    bool ok = walk_rows(
        plan,
        [&](int64_t rowid, const uint8_t* data, size_t size) {
            if (!plan.decode(rowid, data, size, values.data(), bad)) return false;
            if (!row(values.data())) {
                stopped = true;
                return false;
            }
            return true;
        },
        reason);
    if (!bad.empty()) reason = bad;
    if (stopped) reason.clear();
    return ok;
}

}  // namespace cdbio::sqlite_reader
