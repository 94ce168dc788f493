#!/usr/bin/env bash
# The library as its users consume it:
#   install_test.sh SOURCE_DIR BINARY_DIR
# installs the build into a fresh prefix (cmake --install), builds the C
# example examples/print_vod.c against it twice, through the CMake package
# (find_package(dbprint)) and through pkg-config, and once more in a project
# that takes the sources in with add_subdirectory(); runs them and the
# installed tool on the sample: their reports must be the expected ones.
set -euo pipefail
src=$1 bin=$2
work=$bin/install-test
prefix=$work/prefix
fail() { echo "install_test: FAILED: $*" >&2; exit 1; }

rm -rf "$work"
mkdir -p "$work"
cmake --install "$bin" --prefix "$prefix" >"$work/install.log" || { cat "$work/install.log" >&2; fail "cmake --install"; }
# The libraries' folder: lib/<multiarch triplet> where the system has one.
libdir=$(sed -n 's/^CMAKE_INSTALL_LIBDIR:[A-Z]*=//p' "$bin/CMakeCache.txt")
for f in "$libdir/libdbprint.so" "$libdir/libcdbio.so" include/dbprint.h include/cdbio.h bin/dbprint \
         "$libdir/cmake/dbprint/dbprintConfig.cmake" "$libdir/pkgconfig/dbprint.pc" share/man/man1/dbprint.1.gz \
         share/bash-completion/completions/dbprint share/zsh/vendor-completions/_dbprint \
         share/fish/vendor_completions.d/dbprint.fish; do
  [ -e "$prefix/$f" ] || fail "$f was not installed"
done
# The libraries carry the project's version: the file name has it whole, the
# SONAME its major number, and the unversioned name links to the SONAME.
version=$(sed -n 's/^CMAKE_PROJECT_VERSION:[A-Z]*=//p' "$bin/CMakeCache.txt")
for l in dbprint cdbio; do
  so=$prefix/$libdir/lib$l.so
  [ -f "$so.$version" ] || fail "lib$l.so.$version was not installed"
  soname=$(readelf -d "$so.$version" | sed -n 's/.*(SONAME).*\[\(.*\)\]/\1/p')
  [ "$soname" = "lib$l.so.${version%%.*}" ] || fail "lib$l.so has the SONAME '$soname'"
  [ "$(readlink "$so")" = "$soname" ] || fail "lib$l.so links to $(readlink "$so")"
done
[ "$("$prefix/bin/dbprint" --version)" = "$("$bin/dbprint" --version)" ] ||
  fail "the installed tool has another version: $("$prefix/bin/dbprint" --version)"

# The shared library exports exactly the two entry points.
exports=$(nm -D --defined-only "$prefix/$libdir/libdbprint.so" | awk '$2 == "T" {print $3}' | sort | tr '\n' ' ')
[ "$exports" = "PrintDeltaVOD PrintVOD " ] || fail "libdbprint.so exports: $exports"

sample=$bin/sample/sample.db
full=$src/tests/expected/sample-full.txt
short=$src/tests/expected/sample-short.txt

# 1. The CMake package.
cmake -S "$src/examples" -B "$work/cmake" -DCMAKE_PREFIX_PATH="$prefix" >"$work/cmake.log" 2>&1 &&
  cmake --build "$work/cmake" >>"$work/cmake.log" 2>&1 || { cat "$work/cmake.log" >&2; fail "the example does not build with find_package"; }
"$work/cmake/print_vod" "$sample" "$work/cmake-full.txt" || fail "the example (CMake) failed"
cmp "$work/cmake-full.txt" "$full" || fail "the example (CMake) printed another full report"

# 2. pkg-config.
export PKG_CONFIG_PATH=$prefix/$libdir/pkgconfig
flags=$(pkg-config --cflags --libs dbprint) || fail "pkg-config does not know dbprint"
# shellcheck disable=SC2086
cc -Wall -Wextra -Werror -o "$work/print_vod" "$src/examples/print_vod.c" $flags || fail "the example does not build with pkg-config"
LD_LIBRARY_PATH=$prefix/$libdir "$work/print_vod" "$sample" "$work/pc-short.txt" short || fail "the example (pkg-config) failed"
cmp "$work/pc-short.txt" "$short" || fail "the example (pkg-config) printed another short report"
if "$work/cmake/print_vod" "$work/no-such.db" "$work/x.txt" 2>"$work/err.txt"; then fail "a missing database did not fail"; fi
grep -q "no-such.db" "$work/err.txt" || fail "the message of a missing database does not name it: $(cat "$work/err.txt")"

# 3. A project that takes dbprint in with add_subdirectory() links the
# names of the installed package.
mkdir -p "$work/sub"
cat >"$work/sub/CMakeLists.txt" <<EOF
cmake_minimum_required(VERSION 3.20)
project(consumer C CXX)
add_subdirectory("$src" dbprint EXCLUDE_FROM_ALL)
add_executable(print_vod "$src/examples/print_vod.c")
target_link_libraries(print_vod PRIVATE dbprint::dbprint)
EOF
cmake -S "$work/sub" -B "$work/sub/build" -DCMAKE_BUILD_TYPE=Release >"$work/sub.log" 2>&1 &&
  cmake --build "$work/sub/build" --target print_vod -j 4 >>"$work/sub.log" 2>&1 ||
  { tail -n 30 "$work/sub.log" >&2; fail "the example does not build with add_subdirectory (dbprint::dbprint)"; }
"$work/sub/build/print_vod" "$sample" "$work/sub-full.txt" || fail "the example (add_subdirectory) failed"
cmp "$work/sub-full.txt" "$full" || fail "the example (add_subdirectory) printed another full report"

# 4. The installed tool.
"$prefix/bin/dbprint" print -o "$work/tool-full.txt" "$sample" || fail "the installed tool failed"
cmp "$work/tool-full.txt" "$full" || fail "the installed tool printed another full report"
echo "install_test: installed; the example (CMake and pkg-config) and the tool print the sample"
