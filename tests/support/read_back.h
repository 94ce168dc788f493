// A database file read back through one backend of the format reader, and
// contents compared.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "cdbio/tools/builder.h"
#include "cdbio/tools/load.h"
#include "cdbio/lib/format.h"

namespace testsupport {

struct Loaded {
    bool ok = false;
    std::string error;
    cdbio::DbBuilder content;
};

// Reads path with backend into content, which may hold rows already (as
// those left over from a first attempt would).
Loaded load(const std::string& path, cdbio::format::Backend backend, cdbio::DbBuilder content = {});

// Equal contents, with a readable first difference.
::testing::AssertionResult same_content(const cdbio::DbBuilder& a, const cdbio::DbBuilder& b);

}  // namespace testsupport
