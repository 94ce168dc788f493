// The second database of the delta benchmarks: the sample with a few changes.
#pragma once

#include <string>

namespace bench {

// Writes a copy of the database at from to to, with every 40th record's
// first byte changed and every 97th record removed. False, with a message,
// when either file fails.
bool write_variant(const std::string& from, const std::string& to, std::string& error);

}  // namespace bench
