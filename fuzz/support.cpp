/*
 * Turns arbitrary input bytes into two databases, runs the library's printouts and deltas on them,
 * and checks the form of the reports. It first learns which keys the library reads: link-time
 * wrappers note each key and the section being printed while compute_universe prints five
 * databases, the later ones filled with the keys that earlier ones read. A scoped decode then
 * parses the input twice, once to find the sections it touches and once to build just the records
 * those sections read. The recording pointers, the scratch directory and the engine's section list
 * are shared by the whole process without locks, so runs must not overlap.
 */
#include "fuzz/support.h"

#include <unistd.h>

#include <algorithm>
#include <bitset>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <iterator>
#include <map>
#include <unordered_map>

#include "cdbio/lib/databases.h"
#include "dbif/dbif.h"
#include "dbprint.h"
#include "engine/sections.h"

namespace fuzz {

namespace {

// A directory of this process's own for databases and reports. It goes under /dev/shm where that
// exists, which on Linux is held in memory, so the constant rewriting stays off the disk.
struct Scratch {
    std::filesystem::path dir;
    Scratch() {
        std::error_code ec;
        std::filesystem::path base = std::filesystem::is_directory("/dev/shm", ec)
                                         ? std::filesystem::path("/dev/shm")
                                         : std::filesystem::temp_directory_path();
        std::string templ = (base / "dbprint-fuzz-XXXXXX").string();
        // mkdtemp writes the name it chose over the X characters in templ itself, which is why dir
        // is taken from templ only afterwards.
        if (mkdtemp(templ.data()) == nullptr) std::abort();
        dir = templ;
    }
    // The error_code overload keeps a failed removal from throwing out of a destructor. This runs
    // at a normal exit only: fault ends in abort, which skips static destructors, so the files of
    // a failing run stay behind.
    ~Scratch() {
        std::error_code ec;
        std::filesystem::remove_all(dir, ec);
    }
};

Scratch& scratch() {
    static Scratch s;
    return s;
}

}  // namespace

// The directory is made on the first call and the same name then gives the same path, so callers
// that reuse a name share one file.
std::string scratch_path(const std::string& name) { return (scratch().dir / name).string(); }

// A file that cannot be opened gives the same empty string as an empty file; callers that must
// tell them apart need another sign, such as the result code in print.
std::string read_file(const std::string& path) {
    std::string out;
    FILE* f = std::fopen(path.c_str(), "rb");
    if (f == nullptr) return out;
    char buf[65536];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) out.append(buf, n);
    std::fclose(f);
    return out;
}

bool write_file(const std::string& path, const uint8_t* data, size_t size) {
    FILE* f = std::fopen(path.c_str(), "wb");
    if (f == nullptr) return false;
    bool ok = std::fwrite(data, 1, size, f) == size;
    // fclose stands first so that the file is closed even after a short write, and so that an
    // error in flushing the last buffer counts as a failure too.
    return std::fclose(f) == 0 && ok;
}

// Aborts instead of throwing or returning, so that a fuzzer sees a crash and keeps the input.
// stderr is flushed first because abort need not do it.
void fault(const std::string& message) {
    std::fprintf(stderr, "dbprint fuzz: %s\n", message.c_str());
    std::fflush(stderr);
    std::abort();
}

// Walks the report once and returns the first breach of form, or an empty string when there is
// none. A CR has to be followed by LF everywhere, while an LF without CR is accepted in a delta
// only. An empty report passes, and stats is filled in only when the whole report does.
std::string check_report(const std::string& r, bool delta, LineStats* stats) {
    const size_t limit = delta ? kDeltaLineMax : kPlainLineMax;
    LineStats s;
    size_t start = 0;
    for (size_t i = 0; i < r.size(); ++i) {
        if (r[i] == '\r') {
            if (i + 1 >= r.size() || r[i + 1] != '\n') return "CR without LF at offset " + std::to_string(i);
            continue;
        }
        if (r[i] != '\n') continue;
        bool crlf = i > 0 && r[i - 1] == '\r';
        if (!crlf && !delta) return "LF without CR at offset " + std::to_string(i);
        // The length includes the line ending: "ab" with CR LF from offset 0 has its LF at i = 3
        // and counts as 4 bytes. The limits are compared with this figure.
        size_t len = i + 1 - start;
        ++s.lines;
        s.longest = std::max(s.longest, len);
        if (len > kRowLineMax) ++s.over_row_max;
        if (len > limit) {
            return "line of " + std::to_string(len) + " bytes at offset " + std::to_string(start) + " (at most " +
                   std::to_string(limit) + ")";
        }
        start = i + 1;
    }
    // start has moved past the last LF, so any other value than the size means that text follows
    // it.
    if (start != r.size()) return "last line without line ending at offset " + std::to_string(start);
    if (stats != nullptr) *stats = s;
    return "";
}

// Lines over kRowLineMax but within check_report's limit are tolerated and reported once for each
// new record length, because longest_seen lasts for the whole process. With the environment
// variable set, to whatever value, they are faults instead. The variable is read at the first call
// only.
void note_stats(const LineStats& s, const char* what) {
    static size_t longest_seen = kRowLineMax;
    static const bool strict = std::getenv("DBPRINT_FUZZ_ROW_MAX_STRICT") != nullptr;
    if (s.over_row_max == 0) return;
    if (strict) {
        fault(std::string(what) + ": " + std::to_string(s.over_row_max) + " lines longer than " +
              std::to_string(kRowLineMax) + " bytes, the longest " + std::to_string(s.longest));
    }
    if (s.longest > longest_seen) {
        longest_seen = s.longest;
        std::fprintf(stderr, "dbprint fuzz: %s: line of %zu bytes (a row's line holds at most %zu)\n", what, s.longest,
                     kRowLineMax);
    }
}

// Names the sections of the full list alone, even for a short run; the short list can hold one
// section that is not among them.
std::string describe(const Scope& scope) {
    if (scope.whole) return "whole lists";
    std::string out = "sections";
    for (uint16_t id : scope.full) out += " " + std::to_string(id);
    return out;
}

// Restricts the engine to the scope's sections for as long as the object lives. Mode 1 takes the
// short list and any other mode the full one. Without a scope, or with a whole one, the engine's
// list is left as it is.
ScopedList::ScopedList(const Scope* scope, int mode) {
    if (scope == nullptr || scope->whole) return;
    const std::vector<uint16_t>& list = mode == 1 ? scope->brief : scope->full;
    if (!set_test_section_list(list.data(), list.size())) fault("the engine refuses the list of " + describe(*scope));
}

// Resets the engine's list even if the constructor set none. Two of these must therefore not be
// nested: the end of the inner one would also end the restriction of the outer one.
ScopedList::~ScopedList() { set_test_section_list(nullptr, 0); }

// Any result but 1 gives an empty string without reading the file, which may still hold the report
// of an earlier call under the same name.
std::string print(int mode, uint32_t db, int* result, const Scope* scope) {
    const std::string out = scratch_path("report.txt");
    ScopedList list(scope, mode);
    int rc = PrintVOD(mode, db, out.c_str());
    if (result != nullptr) *result = rc;
    return rc == 1 ? read_file(out) : std::string();
}

// The scope's list is chosen by mode just as in print, so a delta covers the same sections as a
// printout of that mode.
std::string print_delta(int mode, uint32_t first, uint32_t second, const std::string& first_path,
                        const std::string& second_path, int* result, const Scope* scope) {
    const std::string out = scratch_path("delta.txt");
    ScopedList list(scope, mode);
    int rc = PrintDeltaVOD(mode, first, second, first_path.c_str(), second_path.c_str(), out.c_str());
    if (result != nullptr) *result = rc;
    return rc == 1 ? read_file(out) : std::string();
}

// ---------------------------------------------------------------------------
// Recording the keys of db_rddtb and db_record. The fuzz binaries link with
// --wrap=db_rddtb and --wrap=db_record, so the library's calls
// come here first.

namespace {
// Null means that no recording runs and the two read wrappers merely forward. The set belongs to
// whoever called start_recording and must live until stop_recording.
std::set<Key>* recording = nullptr;
// While the universe is computed: the sections that read each key, and
// those that ask for ports or device types.
std::map<Key, std::set<uint16_t>>* recording_sections = nullptr;
std::set<uint16_t>* recording_port_sections = nullptr;
std::set<uint16_t>* recording_device_sections = nullptr;
// Items whose two indexes are passed in the first four bytes of the buffer and not in i1 and i2.
constexpr uint16_t kKeyedItems[] = {83, 238};
}  // namespace

void start_recording(std::set<Key>* keys) { recording = keys; }
void stop_recording() { recording = nullptr; }

}  // namespace fuzz

extern "C" int __real_db_rddtb(uint16_t item, uint16_t i1, uint16_t i2, void* buffer, size_t capacity);

// Notes the key and the current section, then forwards the call unchanged. The noting comes first
// because the real function gets the same buffer and may overwrite the indexes in it.
extern "C" int __wrap_db_rddtb(uint16_t item, uint16_t i1, uint16_t i2, void* buffer, size_t capacity) {
    if (fuzz::recording != nullptr) {
        uint16_t a = i1, b = i2;
        for (uint16_t keyed : fuzz::kKeyedItems) {
            if (item != keyed || buffer == nullptr || capacity < 4) continue;
            const auto* p = static_cast<const uint8_t*>(buffer);
            // Both indexes are stored low byte first: the bytes 05 00 02 01 give a = 5 and b =
            // 258.
            a = static_cast<uint16_t>(p[0] | p[1] << 8);
            b = static_cast<uint16_t>(p[2] | p[3] << 8);
        }
        fuzz::recording->insert({item, a, b});
        if (fuzz::recording_sections != nullptr) (*fuzz::recording_sections)[{item, a, b}].insert(current_section());
    }
    return __real_db_rddtb(item, i1, i2, buffer, capacity);
}

extern "C" DbRecord __real_db_record(uint16_t item, uint16_t i1, uint16_t i2);

extern "C" DbRecord __wrap_db_record(uint16_t item, uint16_t i1, uint16_t i2) {
    if (fuzz::recording != nullptr) {
        fuzz::recording->insert({item, i1, i2});
        if (fuzz::recording_sections != nullptr) (*fuzz::recording_sections)[{item, i1, i2}].insert(current_section());
    }
    return __real_db_record(item, i1, i2);
}

extern "C" int __real_db_calc_phy_to_log_port(uint8_t slot, uint8_t port, uint8_t sub_port, uint16_t out[2]);
extern "C" int __real_db_calc_slot_relport_phyport(uint8_t slot, uint8_t position, uint16_t out[1]);
extern "C" uint8_t __real_db_rddtb_device_typ(uint16_t number);

// Port and device look-ups are noted by section only, without their arguments, so a section that
// asks for one port counts as a reader of all of them. These wrappers test their own pointers and
// do not depend on start_recording.
extern "C" int __wrap_db_calc_phy_to_log_port(uint8_t slot, uint8_t port, uint8_t sub_port, uint16_t out[2]) {
    if (fuzz::recording_port_sections != nullptr) fuzz::recording_port_sections->insert(current_section());
    return __real_db_calc_phy_to_log_port(slot, port, sub_port, out);
}

extern "C" int __wrap_db_calc_slot_relport_phyport(uint8_t slot, uint8_t position, uint16_t out[1]) {
    if (fuzz::recording_port_sections != nullptr) fuzz::recording_port_sections->insert(current_section());
    return __real_db_calc_slot_relport_phyport(slot, position, out);
}

extern "C" uint8_t __wrap_db_rddtb_device_typ(uint16_t number) {
    if (fuzz::recording_device_sections != nullptr) fuzz::recording_device_sections->insert(current_section());
    return __real_db_rddtb_device_typ(number);
}

namespace fuzz {

// Each type here has a case in split_of, so a board picked from this table has at least one port.
// Inputs pick by position, so reordering the table changes what existing inputs mean.
const uint16_t kBoardTypes[15] = {1, 26, 2, 25, 142, 144, 3, 146, 9, 169, 15, 161, 177, 14, 235};

// Returns 0 when the builder cannot write its contents, which callers treat as an input with
// nothing to open. A file that was written but does not open is a fault, since builder and library
// then disagree.
uint32_t open_built(const cdbio::DbBuilder& b, const std::string& path) {
    std::string error;
    if (!b.write(path, &error)) return 0;
    uint32_t handle = 0;
    if (!cdbio::db_open(path, handle, error)) fault("a database that the builder wrote does not open: " + error);
    return handle;
}

namespace {

// Positions of a board type and how a position splits into port and sub-port.
struct PortSplit {
    uint8_t positions;
    bool halves;  // port = position / 2, sub-port = position % 2
    bool single;  // port 0, sub-port = position
};

// Position 5 becomes port 2, sub-port 1 on a type with halves, port 0, sub-port 5 on a single one,
// and port 5, sub-port 0 on the rest. An unlisted type has no positions and so gets no ports.
PortSplit split_of(uint16_t type) {
    switch (type) {
        case 1:
        case 26: return {8, true, false};
        case 2:
        case 25: return {4, true, false};
        case 142:
        case 144: return {16, true, false};
        case 3:
        case 146: return {30, false, true};
        case 9:
        case 169: return {8, false, false};
        case 15:
        case 161:
        case 177: return {4, false, false};
        case 14: return {2, false, false};
        case 235: return {1, false, false};
        default: return {0, false, false};
    }
}

// Writes the slot's type record and one port map and physical port for each position of the type.
// The two flags let a filtered decode leave out either part on its own.
void add_board(cdbio::DbBuilder& b, uint8_t slot, uint16_t type, const uint8_t* fill, size_t fill_size,
               bool keep_record = true, bool keep_ports = true) {
    if (keep_record) b.words(424, slot, kNoIndex, {type});
    PortSplit p = split_of(type);
    if (!keep_ports) return;
    for (uint8_t pos = 0; pos < p.positions; ++pos) {
        // Without fill bytes the position itself serves as the value, which also avoids a
        // remainder by zero. A value of 0 leaves the port unassigned; 12 gives logical port 502
        // and physical port 1012.
        uint8_t v = fill_size > 0 ? fill[pos % fill_size] : pos;
        uint8_t port = p.halves ? pos / 2 : p.single ? 0 : pos;
        uint8_t sub = p.halves ? pos % 2 : p.single ? pos : 0;
        // 490..745: mostly the logical ports 500..619, some outside.
        b.port_map(slot, port, sub, v == 0 ? 0 : 1, static_cast<uint16_t>(490 + v));
        b.phy_port(slot, pos, static_cast<uint16_t>(1000 + v));
    }
}

// Records every key that full and short printouts of b read.
void record_keys(const cdbio::DbBuilder& b, std::set<Key>& keys, int round) {
    // Each round has its own file name, so no round writes over the database of another.
    uint32_t h = open_built(b, scratch_path("universe-" + std::to_string(round) + ".db"));
    if (h == 0) fault("cannot build the key universe: " + b.error());
    start_recording(&keys);
    for (int mode : {0, 1}) print(mode, h);
    stop_recording();
    cdbio::db_close(h);
}

using SectionSet = std::bitset<kSectionIdCount>;

// Lays the three 16-bit parts side by side, so different keys never collide: {1, 2, 3} becomes
// 0x100020003. The standard library has no hash for tuples, hence the plain integer as map key.
constexpr uint64_t packed(const Key& k) {
    return uint64_t{std::get<0>(k)} << 32 | uint64_t{std::get<1>(k)} << 16 | std::get<2>(k);
}

// keys is copied from a set and is thus sorted and free of duplicates. Inputs name keys by
// position in it, so when the library starts or stops reading a key, later positions shift and old
// inputs of that kind address other keys.
struct Universe {
    std::vector<Key> keys;
    // The sections that read each key: by position in keys, and by packed key.
    std::vector<SectionSet> readers_at;
    std::unordered_map<uint64_t, SectionSet> readers;
    // The sections that ask for ports (port maps, physical ports) or device types.
    SectionSet port_readers;
    SectionSet device_readers;
};

// Starts from an empty database, whose printouts reveal the keys that are read unconditionally,
// and widens the set in four filled rounds. The keys are only ever added to, so a later round
// keeps what an earlier one found.
Universe compute_universe() {
    std::set<Key> keys;
    std::map<Key, std::set<uint16_t>> sections;
    std::set<uint16_t> port_sections, device_sections;
    recording_sections = &sections;
    recording_port_sections = &port_sections;
    recording_device_sections = &device_sections;
    int round = 0;
    record_keys(cdbio::DbBuilder{}, keys, round++);
    // Every printout reads the language; no key means the link lacks the wrap.
    if (keys.empty()) fault("no reads recorded: link with --wrap=db_rddtb");
    // Each round fills every key found so far, so that row printers that
    // follow links or skip empty entries read further.
    const uint8_t fills[] = {0x01, 0x00, 0x02, 0x10};
    for (uint8_t fill : fills) {
        cdbio::DbBuilder b;
        for (const Key& k : keys) {
            std::vector<uint8_t> data(64, fill);
            // Every fourth byte counts upwards so that neighbouring fields differ: fill 0x01 gives
            // 01 01 01 01 02 01 01 01 03 and so on.
            for (size_t i = 0; i < data.size(); i += 4) data[i] = static_cast<uint8_t>(fill + i / 4);
            b.bytes(std::get<0>(k), std::get<1>(k), std::get<2>(k), std::move(data), 1);
        }
        for (uint8_t slot = 0; slot < 28; ++slot) {
            // The filler under item 424 is no useful board type, so it makes way for one from the
            // table. Adding round shifts the choice: slot 0 gets type 26 in round 1 and type 2 in
            // round 2.
            b.remove(424, slot, kNoIndex);
            add_board(b, slot, kBoardTypes[(slot + round) % 15], nullptr, 0);
        }
        b.setting("country_code", 49);
        // Drops the filler from the language record, so these rounds print without one, as the
        // empty database does.
        b.remove(10, 0, kNoIndex);
        record_keys(b, keys, round++);
    }
    if (port_sections.empty() || device_sections.empty())
        fault("no port or device look-ups recorded: link with the wraps of fuzz/CMakeLists.txt");
    // These pointers refer to locals of this function. Left set, the wrappers would write to
    // destroyed objects during later printouts.
    recording_sections = nullptr;
    recording_port_sections = nullptr;
    recording_device_sections = nullptr;
    Universe u{{keys.begin(), keys.end()}, {}, {}, {}, {}};
    for (uint16_t id : port_sections) u.port_readers.set(id);
    for (uint16_t id : device_sections) u.device_readers.set(id);
    for (const Key& key : u.keys) {
        SectionSet set;
        // bitset::set throws for a position outside the set, so a section number has to be below
        // kSectionIdCount.
        for (uint16_t id : sections[key]) set.set(id);
        u.readers_at.push_back(set);
        u.readers.emplace(packed(key), set);
    }
    return u;
}

// Computed once, on first use. Nothing that compute_universe calls may come back here, because
// re-entering the initialisation of a static is undefined.
const Universe& universe() {
    static const Universe u = compute_universe();
    return u;
}

// Reads the input front to back; past the end every byte is 0.
class Reader {
public:
    Reader(const uint8_t* p, size_t n) : p_(p), n_(n) {}
    bool done() const { return i_ >= n_; }
    uint8_t u8() { return i_ < n_ ? p_[i_++] : 0; }
    uint16_t u16() { return static_cast<uint16_t>(u8() | u8() << 8); }
    uint32_t u24() { return u16() | uint32_t{u8()} << 16; }
    uint32_t u32() { return u16() | uint32_t{u16()} << 16; }
    // Unlike u8, leaves bytes that the input lacks at 0xFF: a request for 4 with two left gives
    // those two and then FF FF.
    std::vector<uint8_t> bytes(size_t n) {
        std::vector<uint8_t> v(n, 0xFF);
        size_t take = std::min(n, n_ - std::min(i_, n_));
        if (take > 0) std::memcpy(v.data(), p_ + i_, take);
        i_ += take;
        return v;
    }
    // Moves exactly as far as bytes(n) would. A record that is filtered out must use up the same
    // input as one that is built, or the passes of decode would read different operations.
    void skip(size_t n) { i_ += std::min(n, n_ - std::min(i_, n_)); }

private:
    const uint8_t* p_;
    size_t n_;
    size_t i_ = 0;
};

// The values are part of the input format: an operation byte is taken modulo kOpCount, now 14, so
// byte 16 means kFill. A new operation belongs just before kOpCount; put further up, it would
// renumber those after it and change what encoded inputs say.
enum Op : uint8_t {
    kKeyRecord,  // u24 key position, u8 length, u8 count, bytes
    kRawRecord,  // u16 item, u16 index1, u16 index2, u16 length (11 bits), u8 count, bytes
    kFill,       // u24 key position, u8 keys, u8 length, u8 fill byte, u8 count
    kCountry,    // i32
    kDevice,     // u16 number, u8 type
    kPortMap,    // u8 slot, u8 port, u8 sub-port, u16 assigned, u16 logical
    kPhyPort,    // u8 slot, u8 position, u16 physical port
    kLanguage,   // u8 language index (item 10, out of range included)
    kItem577,    // u8 first index, u16 word
    kBoard,      // u8 slot, u8 type selector, then one byte per position
    kSecond,     // later operations change the second database
    kRemoveKey,  // u24 key position
    kKeyWords,   // u24 key position, u8 words, u8 count, u16 words
    kRawRemove,  // u16 item, u16 index1, u16 index2
    kOpCount
};

// A count of 0 in the input stands for 1, so no record is built with a zero count.
uint8_t count_of(uint8_t c) { return c == 0 ? 1 : c; }

}  // namespace

const std::vector<Key>& key_universe() { return universe().keys; }

namespace {

// The sections that read a key of the universe; nullptr for other keys.
const SectionSet* readers_of(const Key& key) {
    const auto& readers = universe().readers;
    auto it = readers.find(packed(key));
    return it == readers.end() ? nullptr : &it->second;
}

// Which records a decode builds: all; those that a section of printed reads
// (and those of keys outside the universe); or, when probing, none, noting
// the sections that read the keys written.
struct RecordFilter {
    const SectionSet* printed = nullptr;
    SectionSet* probe = nullptr;

    // Probing comes first and answers false, so nothing is kept while sections are gathered.
    // Otherwise one shared section suffices: a key read by sections 3 and 7 is kept when 7 is
    // printed.
    bool keep(const SectionSet* readers) const {
        if (probe != nullptr) {
            if (readers != nullptr) *probe |= *readers;
            return false;
        }
        return printed == nullptr || readers == nullptr || (*readers & *printed).any();
    }
    // The first test spares the look-up when nothing is filtered.
    bool keep(uint16_t item, uint16_t i1, uint16_t i2) const {
        return (printed == nullptr && probe == nullptr) || keep(readers_of({item, i1, i2}));
    }
    // Port maps, physical ports and devices, by the sections that ask for them.
    bool keep_ports() const { return keep(&universe().port_readers); }
    bool keep_devices() const { return keep(&universe().device_readers); }
};

// Runs the input's operations in order on the first database and, after kSecond, on the second.
// Whatever the filter says, each operation consumes the same bytes, so a probing pass and a
// building pass agree on all that follows. Positions wrap around at the number of keys, so every
// one is valid.
Databases decode_with(const uint8_t* data, size_t size, const RecordFilter& filter) {
    const Universe& u = universe();
    const std::vector<Key>& keys = u.keys;
    auto key_at = [&](uint32_t pos) -> const Key& { return keys[pos % keys.size()]; };
    auto keep_at = [&](uint32_t pos) { return filter.keep(&u.readers_at[pos % keys.size()]); };
    Databases d;
    cdbio::DbBuilder* b = &d.first;
    Reader in(data, size);
    const uint8_t flags = in.u8();
    d.full_delta = (flags & 2) != 0;
    // Bits 2 to 4 give 1 to 8 sections. Flags of 0x2A, for example, ask for a full delta, 3
    // sections and a choice from every section.
    d.sections = static_cast<uint8_t>(1 + (flags >> 2 & 7));
    d.from_every = (flags & 0x20) != 0;
    d.selector = in.u8();
    while (!in.done()) {
        // An operation cut off by the end of the input still runs, with zeros for its missing
        // numbers.
        switch (in.u8() % kOpCount) {
            case kKeyRecord: {
                const uint32_t pos = in.u24();
                const Key& k = key_at(pos);
                uint8_t len = in.u8();
                uint8_t count = count_of(in.u8());
                if (keep_at(pos))
                    b->bytes(std::get<0>(k), std::get<1>(k), std::get<2>(k), in.bytes(len), count);
                else
                    in.skip(len);
                break;
            }
            case kRawRecord: {
                uint16_t item = in.u16(), i1 = in.u16(), i2 = in.u16();
                size_t len = in.u16() & 0x7FF;
                uint8_t count = count_of(in.u8());
                if (filter.keep(item, i1, i2))
                    b->bytes(item, i1, i2, in.bytes(len), count);
                else
                    in.skip(len);
                break;
            }
            case kFill: {
                uint32_t pos = in.u24();
                uint8_t n = in.u8(), len = in.u8(), fill = in.u8();
                uint8_t count = count_of(in.u8());
                // The run may wrap past the last key to the first. A skipped key needs no in.skip,
                // because the fill byte is already read and serves all of them.
                for (uint32_t i = 0; i < n; ++i) {
                    if (!keep_at(pos + i)) continue;
                    const Key& k = key_at(pos + i);
                    b->bytes(std::get<0>(k), std::get<1>(k), std::get<2>(k), std::vector<uint8_t>(len, fill), count);
                }
                break;
            }
            case kCountry: b->setting("country_code", static_cast<int32_t>(in.u32())); break;
            case kDevice: {
                uint16_t number = in.u16();
                // Keeps the type within 0 to 254; 255 becomes 0.
                uint8_t type = static_cast<uint8_t>(in.u8() % 255);
                if (filter.keep_devices()) b->device(number, type);
                break;
            }
            case kPortMap: {
                uint8_t slot = in.u8(), port = in.u8(), sub = in.u8();
                uint16_t assigned = in.u16(), logical = in.u16();
                if (filter.keep_ports()) b->port_map(slot, port, sub, assigned, logical);
                break;
            }
            case kPhyPort: {
                uint8_t slot = in.u8(), pos = in.u8();
                uint16_t phy = in.u16();
                if (filter.keep_ports()) b->phy_port(slot, pos, phy);
                break;
            }
            case kLanguage: {
                std::vector<uint8_t> rec(68, 0);
                rec[0] = in.u8();
                if (filter.keep(10, 0, kNoIndex)) b->bytes(10, 0, kNoIndex, std::move(rec), 1);
                break;
            }
            case kItem577: {
                uint8_t a = in.u8();
                uint16_t word = in.u16();
                if (filter.keep(577, a, kNoIndex)) b->words(577, a, kNoIndex, {word});
                break;
            }
            case kBoard: {
                uint8_t slot = in.u8(), sel = in.u8();
                // Selectors below 0xF0 cover the 15 types evenly, 16 selectors for each. 0xF0 to
                // 0xFE are used as the type itself, which split_of does not list, and 0xFF becomes
                // 0xFFFF; such boards have a record but no ports.
                uint16_t type = sel < 0xF0 ? kBoardTypes[sel % 15] : sel == 0xFF ? 0xFFFF : sel;
                // Replace what an earlier board of the slot left.
                b->remove(424, slot, kNoIndex);
                for (auto it = b->port_maps.begin(); it != b->port_maps.end();) {
                    it = std::get<0>(it->first) == slot ? b->port_maps.erase(it) : std::next(it);
                }
                for (auto it = b->phy_ports.begin(); it != b->phy_ports.end();) {
                    it = it->first.first == slot ? b->phy_ports.erase(it) : std::next(it);
                }
                // Read before the filter is asked, so the input moves on equally in every pass.
                // Bytes missing at the end are 0xFF, which add_board turns into logical port 745.
                std::vector<uint8_t> fill = in.bytes(split_of(type).positions);
                add_board(*b, slot, type, fill.data(), fill.size(), filter.keep(424, slot, kNoIndex),
                          filter.keep_ports());
                break;
            }
            case kSecond:
                // The second database starts as a copy of the first as built so far, and the first
                // no longer changes. Further kSecond operations are ignored.
                if (!d.explicit_second) {
                    d.second = d.first;
                    d.explicit_second = true;
                    b = &d.second;
                }
                break;
            case kRemoveKey: {
                const Key& k = key_at(in.u24());
                b->remove(std::get<0>(k), std::get<1>(k), std::get<2>(k));
                break;
            }
            case kKeyWords: {
                const uint32_t pos = in.u24();
                const Key& k = key_at(pos);
                uint8_t n = in.u8() % 40;
                uint8_t count = count_of(in.u8());
                std::vector<uint16_t> w(n);
                // The words are read even if the record is then dropped, which keeps the passes in
                // step.
                for (auto& x : w) x = in.u16();
                if (keep_at(pos))
                    b->words(std::get<0>(k), std::get<1>(k), std::get<2>(k), w.empty() ? std::vector<uint16_t>{0} : w,
                             count);
                break;
            }
            case kRawRemove: {
                uint16_t item = in.u16(), i1 = in.u16();
                b->remove(item, i1, in.u16());
                break;
            }
        }
    }
    if (!d.explicit_second) {
        // No second database given: every fifth record of the first is missing.
        d.second = d.first;
        // Of 12 records, those at 0, 5 and 10 go. The count runs over the records that passed the
        // filter, so the scope affects which ones are dropped; ports, devices and settings stay
        // equal.
        size_t i = 0;
        for (auto it = d.second.records.begin(); it != d.second.records.end();) {
            it = i++ % 5 == 0 ? d.second.records.erase(it) : std::next(it);
        }
    }
    return d;
}

// The 32-bit FNV-1a hash; the multiplication is meant to wrap around. It depends on the bytes
// alone, so an input takes the same scope each time it is replayed.
uint32_t fnv1a(const uint8_t* data, size_t size) {
    uint32_t h = 2166136261u;
    for (size_t i = 0; i < size; ++i) h = (h ^ data[i]) * 16777619u;
    return h;
}

}  // namespace

// Without a scope everything is built. With one, all choices come from the input's hash, its two
// header bytes and the keys it writes, so a failing input can be replayed.
Databases decode(const uint8_t* data, size_t size, Scope* scope) {
    if (scope == nullptr) return decode_with(data, size, RecordFilter{});
    *scope = Scope{};
    if (fnv1a(data, size) % kWholeListsOneIn == 0) return decode_with(data, size, RecordFilter{});
    scope->whole = false;
    // The sections to choose from: those that read a key the input writes,
    // or every one when asked or when none does. Section 0 comes anyway.
    SectionSet ids;
    // Keeps no records; this pass is run for the header fields and for the sections gathered in
    // ids.
    const Databases header = decode_with(data, size, RecordFilter{nullptr, &ids});
    ids.reset(0);
    if (header.from_every || ids.none()) {
        ids.reset();
        for (size_t i = 1; i < kFullListSize; ++i) ids.set(full_list[i]);
    }
    std::vector<uint16_t> candidates;
    for (uint16_t id = 1; id < kSectionIdCount; ++id)
        if (ids.test(id)) candidates.push_back(id);
    // Takes neighbouring candidates from the selector onwards, wrapping at the end: with
    // candidates 4, 9 and 12, selector 7 and 2 sections, the choice is 9 and 12.
    SectionSet chosen;
    for (size_t i = 0; i < header.sections && i < candidates.size(); ++i)
        chosen.set(candidates[(header.selector + i) % candidates.size()]);
    scope->full.push_back(0);
    // Follows the order of full_list, not of the section numbers. A chosen section that is missing
    // from one of the two lists is simply left out there.
    for (size_t i = 1; i < kFullListSize; ++i)
        if (chosen.test(full_list[i])) scope->full.push_back(full_list[i]);
    scope->brief.push_back(0);
    for (size_t i = 1; i < kShortListSize; ++i)
        if (chosen.test(short_list[i])) scope->brief.push_back(short_list[i]);
    // A short list of the first line alone is no run: take one of its sections.
    if (scope->brief.size() == 1) scope->brief.push_back(short_list[1 + header.selector % (kShortListSize - 1)]);

    // Taken from the finished lists and not from chosen, because the short list may have gained a
    // section above. Both lists count, as the same databases are printed in both modes.
    SectionSet printed;
    for (uint16_t id : scope->full) printed.set(id);
    for (uint16_t id : scope->brief) printed.set(id);
    return decode_with(data, size, RecordFilter{&printed, nullptr});
}

namespace {

void put16(std::vector<uint8_t>& v, uint16_t x) {
    v.push_back(static_cast<uint8_t>(x));
    v.push_back(static_cast<uint8_t>(x >> 8));
}

// Writes b as operations of the input format. With a base, it writes only what differs from it,
// for use after kSecond, where the second database begins as a copy of the first.
void encode_into(std::vector<uint8_t>& v, const cdbio::DbBuilder& b, const cdbio::DbBuilder* base) {
    for (const auto& [key, rec] : b.records) {
        if (base != nullptr) {
            auto it = base->records.find(key);
            if (it != base->records.end() && it->second.count == rec.count && it->second.data == rec.data) continue;
        }
        // The length field of kRawRecord has 11 bits, so at most 2047 bytes of a record are
        // written.
        size_t len = std::min<size_t>(rec.data.size(), 0x7FF);
        v.push_back(kRawRecord);
        put16(v, std::get<0>(key));
        put16(v, std::get<1>(key));
        put16(v, std::get<2>(key));
        put16(v, static_cast<uint16_t>(len));
        v.push_back(rec.count);
        v.insert(v.end(), rec.data.begin(), rec.data.begin() + static_cast<std::ptrdiff_t>(len));
    }
    if (base != nullptr) {
        // Records that only the base has would survive in the copy, so each gets an explicit
        // removal.
        for (const auto& [key, rec] : base->records) {
            if (b.records.count(key) != 0) continue;
            v.push_back(kRawRemove);
            put16(v, std::get<0>(key));
            put16(v, std::get<1>(key));
            put16(v, std::get<2>(key));
        }
    }
    auto cc = b.settings.find("country_code");
    if (cc != b.settings.end() && (base == nullptr || base->settings != b.settings)) {
        v.push_back(kCountry);
        // The unsigned copy lets a negative value be split into halves by plain shifts: -1 becomes
        // FFFF and FFFF.
        auto x = static_cast<uint32_t>(cc->second);
        put16(v, static_cast<uint16_t>(x));
        put16(v, static_cast<uint16_t>(x >> 16));
    }
    for (const auto& [number, type] : b.devices) {
        if (base != nullptr && base->devices.count(number) != 0 && base->devices.at(number) == type) continue;
        v.push_back(kDevice);
        put16(v, number);
        v.push_back(type);
    }
    for (const auto& [pos, value] : b.port_maps) {
        if (base != nullptr && base->port_maps.count(pos) != 0 && base->port_maps.at(pos) == value) continue;
        v.push_back(kPortMap);
        v.push_back(std::get<0>(pos));
        v.push_back(std::get<1>(pos));
        v.push_back(std::get<2>(pos));
        put16(v, value.first);
        put16(v, value.second);
    }
    for (const auto& [pos, value] : b.phy_ports) {
        if (base != nullptr && base->phy_ports.count(pos) != 0 && base->phy_ports.at(pos) == value) continue;
        v.push_back(kPhyPort);
        v.push_back(pos.first);
        v.push_back(pos.second);
        put16(v, value);
    }
}

}  // namespace

// Builds an input that gives every key of the universe a record of len bytes. It has no kSecond,
// so decode derives the second database by dropping every fifth record.
std::vector<uint8_t> encode_fill_all(uint8_t fill, uint8_t len) {
    std::vector<uint8_t> v{0, 0};
    const size_t n = key_universe().size();
    // The number of keys in a kFill is one byte, hence blocks of 255: 600 keys make blocks of 255,
    // 255 and 90.
    for (size_t pos = 0; pos < n; pos += 255) {
        v.push_back(kFill);
        v.push_back(static_cast<uint8_t>(pos));
        v.push_back(static_cast<uint8_t>(pos >> 8));
        v.push_back(static_cast<uint8_t>(pos >> 16));
        v.push_back(static_cast<uint8_t>(std::min<size_t>(255, n - pos)));
        v.push_back(len);
        // Varies fill byte and count from block to block: the second block, at position 255, gets
        // fill + 8 and a count of 2. The counts stay within 1 to 8.
        v.push_back(static_cast<uint8_t>(fill + pos % 13));
        v.push_back(static_cast<uint8_t>(1 + pos / 255 % 8));
    }
    return v;
}

std::vector<uint8_t> encode(const cdbio::DbBuilder& first, const cdbio::DbBuilder& second) {
    // Two zero header bytes ask for a short delta and one section, starting at the first
    // candidate.
    std::vector<uint8_t> v{0, 0};
    encode_into(v, first, nullptr);
    // Written even if the databases are equal; without it decode would make up a second one with
    // records missing.
    v.push_back(kSecond);
    encode_into(v, second, &first);
    return v;
}

}  // namespace fuzz
