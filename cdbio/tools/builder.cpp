// Building database files. The file is written into a temporary file next to
// the target in one transaction, with prepared statements, and then renamed
// over the target.
#include "cdbio/tools/builder.h"

#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <new>

#include "cdbio/lib/databases.h"
#include "cdbio/lib/format.h"
#include "cdbio/lib/sqlite_handles.h"

namespace cdbio {

namespace {

std::string key_text(uint16_t item, uint16_t i1, uint16_t i2) {
    return "record (" + std::to_string(item) + ", " + std::to_string(i1) + ", " + std::to_string(i2) + ")";
}

class Writer {
public:
    explicit Writer(sqlite3* db) : db_(db) {}

    bool exec(const char* sql) { return sqlite3_exec(db_, sql, nullptr, nullptr, nullptr) == SQLITE_OK; }

    bool prepare(const char* sql, Stmt& st) {
        sqlite3_stmt* raw = nullptr;
        bool ok = sqlite3_prepare_v2(db_, sql, -1, &raw, nullptr) == SQLITE_OK;
        st.reset(raw);
        return ok;
    }

    // Runs a bound insert and resets it for the next row.
    static bool step(const Stmt& st) {
        bool ok = sqlite3_step(st.get()) == SQLITE_DONE;
        sqlite3_reset(st.get());
        sqlite3_clear_bindings(st.get());
        return ok;
    }

private:
    sqlite3* db_;
};

}  // namespace

void DbBuilder::fail(std::string message) {
    if (error_.empty()) error_ = std::move(message);
}

DbBuilder& DbBuilder::bytes(uint16_t item, uint16_t i1, uint16_t i2, std::vector<uint8_t> data, uint8_t count) {
    if (count < format::kMinCount) {
        fail(key_text(item, i1, i2) + ": count 0 out of range (1..255)");
        return *this;
    }
    records[Key{item, i1, i2}] = Record{count, std::move(data)};
    return *this;
}

DbBuilder& DbBuilder::words(uint16_t item, uint16_t i1, uint16_t i2, std::vector<uint16_t> w, int count) {
    if (count == -1) count = std::clamp<int>(static_cast<int>(std::min<size_t>(w.size(), 255)), 1, 255);
    if (count < format::kMinCount || count > format::kMaxCount) {
        fail(key_text(item, i1, i2) + ": count " + std::to_string(count) + " out of range (1..255)");
        return *this;
    }
    std::vector<uint8_t> data;
    data.reserve(w.size() * 2);
    for (uint16_t v : w) {
        data.push_back(static_cast<uint8_t>(v & 0xFF));
        data.push_back(static_cast<uint8_t>(v >> 8));
    }
    records[Key{item, i1, i2}] = Record{static_cast<uint8_t>(count), std::move(data)};
    return *this;
}

DbBuilder& DbBuilder::remove(uint16_t item, uint16_t i1, uint16_t i2) {
    records.erase(Key{item, i1, i2});
    return *this;
}

DbBuilder& DbBuilder::setting(const std::string& name, int64_t value) {
    if (name == format::kCountryCode && (value < INT32_MIN || value > INT32_MAX)) {
        fail("setting country_code: value " + std::to_string(value) + " out of range");
        return *this;
    }
    settings[name] = value;
    return *this;
}

DbBuilder& DbBuilder::device(uint16_t number, uint8_t type) {
    if (type > format::kMaxDeviceType) {
        fail("device " + std::to_string(number) + ": type 255 out of range (0..254)");
        return *this;
    }
    devices[number] = type;
    return *this;
}

DbBuilder& DbBuilder::port_map(uint8_t slot, uint8_t port, uint8_t sub_port, uint16_t assigned, uint16_t logical) {
    port_maps[{slot, port, sub_port}] = {assigned, logical};
    return *this;
}

DbBuilder& DbBuilder::phy_port(uint8_t slot, uint8_t position, uint16_t phy_port) {
    phy_ports[{slot, position}] = phy_port;
    return *this;
}

namespace {

// Fills the empty database db with the contents of b in one transaction;
// false with the reason in failure. With consume, each record's bytes are
// freed once inserted, so that they are not held twice.
bool fill(sqlite3* db, const DbBuilder& b, std::string& failure, DbBuilder* consume = nullptr) {
    Writer w(db);
    Stmt rec, set, dev, pm, pp;
    bool ok = w.exec("PRAGMA journal_mode = MEMORY") && w.exec("BEGIN") && w.exec(format::kHeaderSql) &&
              w.exec(format::kTablesSql) &&
              w.prepare("INSERT INTO records(item, index1, index2, count, data) VALUES (?, ?, ?, ?, ?)", rec) &&
              w.prepare("INSERT INTO settings(name, value) VALUES (?, ?)", set) &&
              w.prepare("INSERT INTO devices(number, type) VALUES (?, ?)", dev) &&
              w.prepare("INSERT INTO port_map(slot, port, sub_port, assigned, logical) VALUES (?, ?, ?, ?, ?)", pm) &&
              w.prepare("INSERT INTO phy_ports(slot, position, phy_port) VALUES (?, ?, ?)", pp);
    for (auto it = b.records.begin(); ok && it != b.records.end(); ++it) {
        auto [item, i1, i2] = it->first;
        const Record& r = it->second;
        sqlite3_bind_int(rec.get(), 1, item);
        sqlite3_bind_int(rec.get(), 2, i1);
        sqlite3_bind_int(rec.get(), 3, i2);
        sqlite3_bind_int(rec.get(), 4, r.count);
        // An empty record is a zero-length blob, not NULL.
        if (r.data.empty()) {
            sqlite3_bind_zeroblob(rec.get(), 5, 0);
        } else {
            sqlite3_bind_blob(rec.get(), 5, r.data.data(), static_cast<int>(r.data.size()), SQLITE_STATIC);
        }
        ok = Writer::step(rec);
        if (consume != nullptr) std::vector<uint8_t>().swap(consume->records[it->first].data);
    }
    for (auto it = b.settings.begin(); ok && it != b.settings.end(); ++it) {
        sqlite3_bind_text(set.get(), 1, it->first.data(), static_cast<int>(it->first.size()), SQLITE_STATIC);
        sqlite3_bind_int64(set.get(), 2, it->second);
        ok = Writer::step(set);
    }
    for (auto it = b.devices.begin(); ok && it != b.devices.end(); ++it) {
        sqlite3_bind_int(dev.get(), 1, it->first);
        sqlite3_bind_int(dev.get(), 2, it->second);
        ok = Writer::step(dev);
    }
    for (auto it = b.port_maps.begin(); ok && it != b.port_maps.end(); ++it) {
        auto [slot, port, sub_port] = it->first;
        sqlite3_bind_int(pm.get(), 1, slot);
        sqlite3_bind_int(pm.get(), 2, port);
        sqlite3_bind_int(pm.get(), 3, sub_port);
        sqlite3_bind_int(pm.get(), 4, it->second.first);
        sqlite3_bind_int(pm.get(), 5, it->second.second);
        ok = Writer::step(pm);
    }
    for (auto it = b.phy_ports.begin(); ok && it != b.phy_ports.end(); ++it) {
        sqlite3_bind_int(pp.get(), 1, it->first.first);
        sqlite3_bind_int(pp.get(), 2, it->first.second);
        sqlite3_bind_int(pp.get(), 3, it->second);
        ok = Writer::step(pp);
    }
    ok = ok && w.exec("COMMIT");
    if (!ok) failure = std::string("cannot write (") + sqlite3_errmsg(db) + ")";
    return ok;
}

// The mode a new file gets, or that of the file it replaces.
mode_t target_mode(const std::string& path) {
    struct stat st;
    if (stat(path.c_str(), &st) == 0) return st.st_mode & 07777;
    const mode_t mask = static_cast<mode_t>(umask(0));
    umask(mask);
    return static_cast<mode_t>(0666 & ~mask);
}

}  // namespace

bool DbBuilder::check(std::string& reason) const {
    if (!error_.empty()) {
        reason = error_;
        return false;
    }
    // The maps are public: check what the setters would have refused.
    for (const auto& [key, rec] : records) {
        if (rec.count < format::kMinCount) {
            auto [item, i1, i2] = key;
            reason = key_text(item, i1, i2) + ": count 0 out of range (1..255)";
            return false;
        }
    }
    for (const auto& [number, type] : devices) {
        if (type > format::kMaxDeviceType) {
            reason = "device " + std::to_string(number) + ": type 255 out of range";
            return false;
        }
    }
    auto cc = settings.find(format::kCountryCode);
    if (cc != settings.end() && (cc->second < INT32_MIN || cc->second > INT32_MAX)) {
        reason = "setting country_code out of range";
        return false;
    }
    return true;
}

bool DbBuilder::write(const std::string& path, std::string* error) const {
    auto refuse = [&](const std::string& reason) {
        if (error) *error = path + ": " + reason;
        return false;
    };
    std::string failure;
    if (!check(failure)) return refuse(failure);

    // mkstemp creates it 0600; it gets the target's mode before the rename.
    std::string tmp = path + ".tmp-XXXXXX";
    int fd = mkstemp(tmp.data());
    if (fd < 0) return refuse("cannot create a temporary file");
    close(fd);
    {
        sqlite3* raw = nullptr;
        int rc = sqlite3_open_v2(tmp.c_str(), &raw, SQLITE_OPEN_READWRITE, nullptr);
        Db db(raw);
        if (rc != SQLITE_OK) {
            failure = std::string("cannot write (") + sqlite3_errstr(rc) + ")";
        } else if (fill(raw, *this, failure) && sqlite3_close(db.release()) != SQLITE_OK) {
            failure = "cannot write (close failed)";
        }
    }
    if (failure.empty() && chmod(tmp.c_str(), target_mode(path)) != 0) failure = "cannot set the file's mode";
    if (failure.empty() && std::rename(tmp.c_str(), path.c_str()) != 0) failure = "cannot replace the file";
    if (!failure.empty()) {
        unlink(tmp.c_str());
        return refuse(failure);
    }
    return true;
}

namespace {

// Room for the file of b: its records' bytes and a share for the cells,
// pages and indexes around them. Untouched room takes address space only;
// a file that needs more grows.
uint64_t expected_size(const DbBuilder& b) {
    uint64_t bytes = 65536;
    for (const auto& [key, rec] : b.records) bytes += rec.data.size() + 32;
    bytes += 64 * (b.settings.size() + b.devices.size() + b.port_maps.size() + b.phy_ports.size());
    return std::min<uint64_t>(bytes + bytes / 16, kMaxImageSize);
}

// The file of b built in memory, in one block that grows up to
// kMaxImageSize, and copied into bytes; consume as for fill.
bool build_image(const DbBuilder& b, DbBuilder* consume, std::string& bytes, std::string& error) {
    const auto out_of_memory = [&] {
        error = "cannot build the database (out of memory)";
        return false;
    };
    sqlite3* raw = nullptr;
    int rc = sqlite3_open_v2(":memory:", &raw, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
    Db db(raw);
    if (rc != SQLITE_OK) {
        error = std::string("cannot build the database (") + sqlite3_errstr(rc) + ")";
        return false;
    }
    // The database as one block that SQLite owns (an empty file with room),
    // bounded as the reader bounds what it reads.
    const uint64_t room = expected_size(b);
    auto* block = static_cast<unsigned char*>(sqlite3_malloc64(room));
    if (block == nullptr) return out_of_memory();
    rc = sqlite3_deserialize(raw, "main", block, 0, static_cast<sqlite3_int64>(room),
                             SQLITE_DESERIALIZE_FREEONCLOSE | SQLITE_DESERIALIZE_RESIZEABLE);
    if (rc != SQLITE_OK) {  // the block is freed by SQLite then too
        error = std::string("cannot build the database (") + sqlite3_errstr(rc) + ")";
        return false;
    }
    sqlite3_int64 limit = static_cast<sqlite3_int64>(kMaxImageSize);
    sqlite3_file_control(raw, "main", SQLITE_FCNTL_SIZE_LIMIT, &limit);
    if (!fill(raw, b, error, consume)) {
        if ((sqlite3_errcode(raw) & 0xFF) == SQLITE_FULL) {
            error = "cannot build the database (larger than " + std::to_string(kMaxImageSize >> 30) +
                    " GiB, the largest a database may be)";
        } else if ((sqlite3_errcode(raw) & 0xFF) == SQLITE_NOMEM) {
            return out_of_memory();
        }
        return false;
    }
#if defined(__GLIBC__)
    // The records' bytes, freed one by one, lie among blocks still in use,
    // where the allocator keeps them: given back before the copy is made.
    if (consume != nullptr) malloc_trim(0);
#endif
    sqlite3_int64 size = 0;
    const unsigned char* data = sqlite3_serialize(raw, "main", &size, SQLITE_SERIALIZE_NOCOPY);
    if (data == nullptr) return out_of_memory();
    try {
        bytes.assign(reinterpret_cast<const char*>(data), static_cast<size_t>(size));
    } catch (const std::bad_alloc&) {
        return out_of_memory();
    }
    return true;
}

}  // namespace

bool DbBuilder::image(std::string& bytes, std::string& error) const {
    return check(error) && build_image(*this, nullptr, bytes, error);
}

bool DbBuilder::take_image(std::string& bytes, std::string& error) {
    const bool built = check(error) && build_image(*this, this, bytes, error);
    *this = DbBuilder();
    return built;
}

}  // namespace cdbio
