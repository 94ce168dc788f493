// A database file read whole into a builder.
#include "cdbio/tools/load.h"

namespace cdbio {

bool db_load(const std::string& path, DbBuilder& out, std::string& error) {
    DbBuilder loaded;
    format::BuilderSink sink(loaded);
    if (!format::read_file(path, sink, error)) return false;
    out = std::move(loaded);
    return true;
}

}  // namespace cdbio
