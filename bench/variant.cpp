/*
 * Loads a database, edits its records in memory by their place in the iteration and writes the
 * result to a second path.
 */
#include "bench/variant.h"

#include <iterator>

#include "cdbio/tools/builder.h"
#include "cdbio/tools/load.h"
#include "cdbio/lib/databases.h"

namespace bench {

bool write_variant(const std::string& from, const std::string& to, std::string& error) {
    cdbio::DbBuilder b;
    if (!cdbio::db_load(from, b, error)) return false;
    size_t i = 0;
    // i counts erased records too: 50 and 147 go, 7 and 47 change.
    for (auto it = b.records.begin(); it != b.records.end(); ++i) {
        if (i % 97 == 50) {
            it = b.records.erase(it);
            continue;
        }
        if (i % 40 == 7 && !it->second.data.empty()) it->second.data[0] ^= 0x01;
        ++it;
    }
    return b.write(to, &error);
}

}  // namespace bench
