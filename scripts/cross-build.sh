#!/usr/bin/env bash
# The 32-bit Windows cross build in BINARY_DIR/win32 (cmake/mingw-i686.cmake,
# Release): configured on first use, incremental after. Its output goes to
# BINARY_DIR/win32-configure.log and win32-build.log; on failure their end
# is shown. The Wine tests (tests/win32_*_test.sh) run what it builds.
#   cross-build.sh SOURCE_DIR BINARY_DIR
set -euo pipefail
src=$1 bin=$2
cross=$bin/win32
fail() { echo "cross-build: $*" >&2; exit 1; }
if [ ! -f "$cross/CMakeCache.txt" ]; then
  cmake -S "$src" -B "$cross" -DCMAKE_TOOLCHAIN_FILE="$src/cmake/mingw-i686.cmake" \
    -DCMAKE_BUILD_TYPE=Release >"$bin/win32-configure.log" 2>&1 ||
    { cat "$bin/win32-configure.log" >&2; fail "cannot configure the cross build"; }
fi
cmake --build "$cross" -j "$(nproc)" >"$bin/win32-build.log" 2>&1 ||
  { tail -n 40 "$bin/win32-build.log" >&2; fail "the cross build failed"; }
