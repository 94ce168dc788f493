// Shared parts of the fuzz targets: scratch files, the checks of a report's
// bytes, the keys that a printout reads, and the structured input format that
// turns fuzz bytes into two databases.
#pragma once

#include <cstddef>
#include <cstdint>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "cdbio/tools/builder.h"

namespace fuzz {

// A file name inside this process's scratch directory (tmpfs when there is one).
std::string scratch_path(const std::string& name);
std::string read_file(const std::string& path);
bool write_file(const std::string& path, const uint8_t* data, size_t size);

// Prints the message and the input's position in the run, then aborts, so
// that libFuzzer records the input as a crash.
[[noreturn]] void fault(const std::string& message);

// Longest line a plain report may hold: the line buffer, line ending included.
inline constexpr size_t kPlainLineMax = 160;
// A delta line is a plain line with "-- " in front.
inline constexpr size_t kDeltaLineMax = kPlainLineMax + 3;
// What a row's line should hold at most; exceeding it is counted, not fatal,
// unless DBPRINT_FUZZ_ROW_MAX_STRICT is set in the environment.
inline constexpr size_t kRowLineMax = 135;

struct LineStats {
    size_t lines = 0;
    size_t longest = 0;
    size_t over_row_max = 0;
};

// Checks the form of a report: a sequence of lines, each ending with CR LF
// (in a delta also a bare LF, the end of a changed line), no CR anywhere
// else, no line longer than the limit of its kind. Returns "" when the form
// holds, else what is wrong and where.
// Records may hold any bytes (CR and LF among them): the item printer shows
// control characters of a record as '?', so the form holds for every input.
std::string check_report(const std::string& bytes, bool delta, LineStats* stats = nullptr);

// Accumulates what check_report found over a run and reports lines longer than
// a row may hold, once per new maximum.
void note_stats(const LineStats& stats, const char* what);

// Which sections the printouts of an input cover. Most inputs print the
// first line and a few sections (the engine's test section list), so that a
// run takes milliseconds; an input whose hash falls into one in
// kWholeListsOneIn prints the whole lists.
inline constexpr uint32_t kWholeListsOneIn = 128;
struct Scope {
    bool whole = true;
    std::vector<uint16_t> full;   // section 0, then the chosen ones in full-list order
    std::vector<uint16_t> brief;  // section 0, then the short list's entries among them
};
// The scope as text, for messages: "whole lists" or "sections 0 17 18".
std::string describe(const Scope& scope);

// For its lifetime, runs in this mode print the scope's list (none when the
// scope is null or whole).
class ScopedList {
public:
    ScopedList(const Scope* scope, int mode);
    ~ScopedList();
    ScopedList(const ScopedList&) = delete;
    ScopedList& operator=(const ScopedList&) = delete;
};

// Runs PrintVOD into a scratch file and returns the report (empty when the
// call returned 0, which the caller treats as a fault). With a scope that is
// not whole, the run prints the scope's list for its mode.
std::string print(int mode, uint32_t db, int* result = nullptr, const Scope* scope = nullptr);
std::string print_delta(int mode, uint32_t first, uint32_t second, const std::string& first_path,
                        const std::string& second_path, int* result = nullptr, const Scope* scope = nullptr);

// The keys (item, index1, index2) that db_rddtb was asked for, while recording.
using Key = std::tuple<uint16_t, uint16_t, uint16_t>;
void start_recording(std::set<Key>* keys);
void stop_recording();

// Every key that printouts of a few generated databases read, full and short,
// in a fixed order. Computed once; the structured input selects keys by
// their position here.
const std::vector<Key>& key_universe();

// The board types that have ports, in the order of the structured format.
extern const uint16_t kBoardTypes[15];

// Structured input: a flags byte and a selector byte, then a sequence of
// operations that build the first database, and after a "second" operation
// the changes that make the second one from it. Every byte sequence decodes
// to two valid builders. Flag bit 1 asks for a delta of full printouts
// instead of short ones. The scope of an input that is not whole holds flag
// bits 2-4 plus one sections, taken from those that read a key the input
// writes (from every section with flag bit 5, or when none does), starting
// at the selector's place among them.
struct Databases {
    cdbio::DbBuilder first;
    cdbio::DbBuilder second;
    bool explicit_second = false;
    bool full_delta = false;  // the delta compares full printouts (flag bit 1)
    uint8_t sections = 1;     // 1..8 (flag bits 2-4)
    bool from_every = false;  // flag bit 5
    uint8_t selector = 0;     // the second byte
};
// Decodes an input. Given a scope, also chooses the printouts' scope and, when
// it is not whole, builds only the records that its sections read (and those
// of keys outside the universe), and ports and devices only when one of its
// sections asks for them, so that a large input writes and opens small
// databases.
Databases decode(const uint8_t* data, size_t size, Scope* scope = nullptr);

// The longest structured input the fuzz runs pass (-max_len in
// scripts/fuzz-long.sh): a thousand records or so, plenty for a scope.
inline constexpr size_t kStructuredMaxLen = 65536;

// An input that decodes to these databases (records, country code, devices,
// port maps, physical ports; records longer than 2047 bytes are cut).
std::vector<uint8_t> encode(const cdbio::DbBuilder& first, const cdbio::DbBuilder& second);

// An input that fills every key of the universe with records of len bytes,
// each byte fill plus its position modulo 13, counts cycling through 1..8.
std::vector<uint8_t> encode_fill_all(uint8_t fill, uint8_t len);

// Writes a builder to a scratch file and opens it; 0 when that fails.
uint32_t open_built(const cdbio::DbBuilder& b, const std::string& path);

}  // namespace fuzz
