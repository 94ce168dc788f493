// The input format of fuzz_reader_diff, shared with its seed generator.
#pragma once

namespace fuzz {

// Separates a database file from its write-ahead log in one input.
inline constexpr const char* kWalMarker = "\n--dbprint-wal--\n";

}  // namespace fuzz
