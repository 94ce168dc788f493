#!/usr/bin/env bash
# The Debian package as its users get it:
#   deb_test.sh SOURCE_DIR BINARY_DIR
# makes it with cpack -G DEB, checks its files and dependencies, unpacks it
# into a scratch root (dpkg-deb -x) and runs the packaged tool there: it
# imports the JSON form of the sample and its changed copy, and its full
# report and delta are the expected ones byte for byte. The C example
# builds against the unpacked package (CMake package and pkg-config) and
# prints the sample.
set -euo pipefail
src=$1 bin=$2
work=$bin/deb-test
root=$work/root
fail() { echo "deb_test: FAILED: $*" >&2; exit 1; }
for tool in cpack dpkg-deb dpkg-shlibdeps pkg-config; do
  command -v "$tool" >/dev/null || fail "$tool is not installed (scripts/setup.sh --test installs it)"
done

rm -rf "$work"
mkdir -p "$work"
(cd "$bin" && cpack -G DEB -B "$work/packages") >"$work/cpack.log" 2>&1 || { cat "$work/cpack.log" >&2; fail "cpack -G DEB"; }
version=$(sed -n 's/^CMAKE_PROJECT_VERSION:[A-Z]*=//p' "$bin/CMakeCache.txt")
deb=$(ls "$work"/packages/dbprint_"$version"_*.deb 2>/dev/null | head -n 1)
[ -n "$deb" ] || fail "no dbprint_${version}_*.deb in $work/packages: $(ls "$work/packages")"

# The control fields: the version, and the libraries the files link, found
# by dpkg-shlibdeps.
[ "$(dpkg-deb -f "$deb" Package)" = dbprint ] || fail "package name $(dpkg-deb -f "$deb" Package)"
[ "$(dpkg-deb -f "$deb" Version)" = "$version" ] || fail "package version $(dpkg-deb -f "$deb" Version)"
depends=$(dpkg-deb -f "$deb" Depends)
for d in libc6 libsqlite3-0 libstdc++6; do
  [[ ", $depends," == *", $d "* || ", $depends," == *", $d,"* ]] || fail "Depends lacks $d: $depends"
done

# The files, the SONAME links among them.
dpkg-deb -x "$deb" "$root"
major=${version%%.*}
for f in usr/bin/dbprint usr/include/dbprint.h usr/include/cdbio.h \
         usr/lib/cmake/dbprint/dbprintConfig.cmake usr/lib/pkgconfig/dbprint.pc \
         usr/share/man/man1/dbprint.1 usr/share/doc/dbprint/copyright usr/share/doc/dbprint/changelog.gz; do
  [ -f "$root/$f" ] || fail "the package has no $f"
done
for l in dbprint cdbio; do
  [ -f "$root/usr/lib/lib$l.so.$version" ] || fail "the package has no lib$l.so.$version"
  [ "$(readlink "$root/usr/lib/lib$l.so.$major")" = "lib$l.so.$version" ] || fail "lib$l.so.$major is not a link to lib$l.so.$version"
  [ "$(readlink "$root/usr/lib/lib$l.so")" = "lib$l.so.$major" ] || fail "lib$l.so is not a link to lib$l.so.$major"
done
gzip -dc "$root/usr/share/doc/dbprint/changelog.gz" | head -n 1 | grep -q "^dbprint ($version)" ||
  fail "the changelog does not begin with version $version"

# 1. The packaged tool, with the packaged libraries.
export LD_LIBRARY_PATH=$root/usr/lib
tool=$root/usr/bin/dbprint
"$tool" --version | grep -q "^dbprint $version " || fail "the packaged tool says: $("$tool" --version)"
(cd "$work" && "$tool" import "$src/sample/sample.json" -o sample.db &&
   "$tool" import "$src/sample/sample-changed.json" -o sample-changed.db) || fail "the packaged tool cannot import the sample"
(cd "$work" && "$tool" print sample.db >full.txt) || fail "the packaged tool cannot print the sample"
cmp "$work/full.txt" "$src/tests/expected/sample-full.txt" || fail "the packaged tool printed another full report"
# The delta title holds the files' modification times, in local time.
touch -d '2024-05-17 08:30 UTC' "$work/sample.db"
touch -d '2024-06-03 14:05 UTC' "$work/sample-changed.db"
status=0
(cd "$work" && TZ=UTC "$tool" delta sample.db sample-changed.db >delta.txt) || status=$?
[ "$status" = 1 ] || fail "the delta of the sample and its changed copy exited $status, not 1"
cmp "$work/delta.txt" "$src/tests/expected/sample-delta.txt" || fail "the packaged tool printed another delta"

# 2. The C example against the package, through its CMake package and pkg-config.
cmake -S "$src/examples" -B "$work/example" -DCMAKE_PREFIX_PATH="$root/usr" >"$work/example.log" 2>&1 &&
  cmake --build "$work/example" >>"$work/example.log" 2>&1 || { cat "$work/example.log" >&2; fail "the example does not build with find_package"; }
"$work/example/print_vod" "$work/sample.db" "$work/example-full.txt" || fail "the example (CMake) failed"
cmp "$work/example-full.txt" "$src/tests/expected/sample-full.txt" || fail "the example (CMake) printed another report"
flags=$(PKG_CONFIG_PATH=$root/usr/lib/pkgconfig pkg-config --cflags --libs dbprint) || fail "pkg-config does not know the packaged dbprint"
# shellcheck disable=SC2086
cc -Wall -Wextra -Werror -o "$work/print_vod" "$src/examples/print_vod.c" $flags || fail "the example does not build with pkg-config"
"$work/print_vod" "$work/sample.db" "$work/pc-short.txt" short || fail "the example (pkg-config) failed"
cmp "$work/pc-short.txt" "$src/tests/expected/sample-short.txt" || fail "the example (pkg-config) printed another short report"
echo "deb_test: $(basename "$deb") ($depends) unpacks; its tool and the example print the sample"
