/*
 * Reads a database file into a builder and compares two builders for test assertions. The
 * comparison goes from the record count to single records and then to the other tables, and stops
 * at the first mismatch, so a failure names one difference.
 */
#include "read_back.h"

#include <utility>

namespace testsupport {

Loaded load(const std::string& path, cdbio::format::Backend backend, cdbio::DbBuilder content) {
    Loaded l;
    l.content = std::move(content);
    // The sink is built on l.content after the move, so rows passed in are already there when
    // reading starts.
    cdbio::format::BuilderSink sink(l.content);
    l.ok = cdbio::format::read_file(path, sink, l.error, backend);
    return l;
}

::testing::AssertionResult same_content(const cdbio::DbBuilder& a, const cdbio::DbBuilder& b) {
    if (a.records.size() != b.records.size()) {
        return ::testing::AssertionFailure() << "records: " << a.records.size() << " vs " << b.records.size();
    }
    // Equal sizes, checked above, let one end test serve both iterators.
    for (auto ia = a.records.begin(), ib = b.records.begin(); ia != a.records.end(); ++ia, ++ib) {
        if (ia->first != ib->first || ia->second.count != ib->second.count || ia->second.data != ib->second.data) {
            auto [item, i1, i2] = ia->first;
            return ::testing::AssertionFailure() << "record (" << item << ", " << i1 << ", " << i2 << ") differs";
        }
    }
    if (a.settings != b.settings) return ::testing::AssertionFailure() << "settings differ";
    if (a.devices != b.devices) return ::testing::AssertionFailure() << "devices differ";
    if (a.port_maps != b.port_maps) return ::testing::AssertionFailure() << "port maps differ";
    if (a.phy_ports != b.phy_ports) return ::testing::AssertionFailure() << "physical ports differ";
    return ::testing::AssertionSuccess();
}

}  // namespace testsupport
