#!/usr/bin/env bash
# The Debian packages as their users get them:
#   deb_test.sh SOURCE_DIR BINARY_DIR
# makes them with cpack -G DEB (libdbprint1, libdbprint-dev, dbprint),
# checks their control fields and files, and runs lintian --pedantic on
# them: any error or warning fails. apt resolves the three built files
# against this system (a simulated install: a real one would change the
# machine that other builds share), and dpkg installs them into a scratch
# root with its own database (--root), where the packaged tool imports the
# JSON form of the sample and its changed copy and prints their full report
# and delta, byte for byte the expected ones, and the C example builds
# against the installed files (CMake package and pkg-config) and prints the
# sample. Removing the three packages leaves none of their files.
set -euo pipefail
src=$1 bin=$2
work=$bin/deb-test
root=$work/root
fail() { echo "deb_test: FAILED: $*" >&2; exit 1; }
for tool in cpack dpkg dpkg-deb dpkg-shlibdeps apt-get lintian pkg-config; do
  command -v "$tool" >/dev/null || fail "$tool is not installed (scripts/setup.sh --test installs it)"
done

rm -rf "$work"
mkdir -p "$work"
(cd "$bin" && cpack -G DEB -B "$work/packages") >"$work/cpack.log" 2>&1 || { cat "$work/cpack.log" >&2; fail "cpack -G DEB"; }
version=$(sed -n 's/^CMAKE_PROJECT_VERSION:[A-Z]*=//p' "$bin/CMakeCache.txt")
major=${version%%.*}
triplet=$(dpkg-architecture -qDEB_HOST_MULTIARCH 2>/dev/null || gcc -print-multiarch)
lib=usr/lib/$triplet
deb() {
  local f
  f=$(ls "$work"/packages/"$1"_"$version"_*.deb 2>/dev/null | head -n 1)
  [ -n "$f" ] || fail "no $1_${version}_*.deb in $work/packages: $(ls "$work/packages")"
  echo "$f"
}
libs=$(deb "libdbprint$major") dev=$(deb libdbprint-dev) tool_deb=$(deb dbprint)
[ "$(ls "$work"/packages/*.deb | wc -l)" = 3 ] || fail "cpack made other packages: $(ls "$work/packages")"

# The control fields: version, section, the Depends between the packages by
# version, and those found by dpkg-shlibdeps; an ldconfig trigger instead of
# maintainer scripts.
field() { dpkg-deb -f "$1" "$2"; }
for d in "$libs:libs" "$dev:libdevel" "$tool_deb:utils"; do
  f=${d%:*}
  [ "$(field "$f" Version)" = "$version" ] || fail "$(basename "$f"): version $(field "$f" Version)"
  [ "$(field "$f" Section)" = "${d##*:}" ] || fail "$(basename "$f"): section $(field "$f" Section)"
  [ "$(field "$f" Source)" = dbprint ] || fail "$(basename "$f"): source $(field "$f" Source)"
  maintainer=$(field "$f" Maintainer)
  [[ $maintainer == *' <'*'@'*'>' ]] || fail "$(basename "$f"): maintainer '$maintainer'"
done
has_depends() {
  local depends
  depends=$(field "$1" Depends)
  for d in "${@:2}"; do
    [[ ", $depends," == *", $d "* || ", $depends," == *", $d,"* ]] || fail "$(basename "$1"): Depends lacks $d: $depends"
  done
}
has_depends "$libs" libc6 libsqlite3-0 libstdc++6
has_depends "$tool_deb" libc6 libsqlite3-0 libstdc++6
[ "$(field "$dev" Depends)" = "libdbprint$major (= $version)" ] || fail "libdbprint-dev: Depends $(field "$dev" Depends)"
dpkg-deb --ctrl-tarfile "$libs" | tar -tf - | grep -qx './triggers' || fail "libdbprint$major has no triggers file"
[ "$(dpkg-deb --info "$libs" triggers)" = "activate-noawait ldconfig" ] || fail "libdbprint$major triggers: $(dpkg-deb --info "$libs" triggers)"
for f in "$libs" "$dev" "$tool_deb"; do
  scripts=$(dpkg-deb --ctrl-tarfile "$f" | tar -tf - | grep -E 'post|pre' || true)
  [ -z "$scripts" ] || fail "$(basename "$f") has maintainer scripts: $scripts"
done
grep -qx "libdbprint $major libdbprint$major (>= $version)" < <(dpkg-deb --info "$libs" shlibs) ||
  fail "libdbprint$major shlibs: $(dpkg-deb --info "$libs" shlibs)"

# lintian, pedantic: no error, no warning (any other status than 0 fails).
status=0
lintian --pedantic --fail-on error,warning "$libs" "$dev" "$tool_deb" >"$work/lintian.txt" 2>&1 || status=$?
[ "$status" = 0 ] || { grep -v '^running with root' "$work/lintian.txt" >&2; fail "lintian exited $status"; }

# What each package holds.
contents() { dpkg-deb -c "$1" | awk '{print $6}' | sed 's|^\./||'; }
holds() {
  local list
  list=$(contents "$1")
  for f in "${@:2}"; do grep -qx "$f" <<<"$list" || fail "$(basename "$1") has no $f"; done
}
holds "$libs" "$lib/libdbprint.so.$version" "$lib/libdbprint.so.$major" "$lib/libcdbio.so.$version" \
  "$lib/libcdbio.so.$major" "usr/share/doc/libdbprint$major/copyright" "usr/share/doc/libdbprint$major/changelog.gz"
holds "$dev" usr/include/dbprint.h usr/include/cdbio.h "$lib/libdbprint.so" "$lib/libcdbio.so" \
  "$lib/cmake/dbprint/dbprintConfig.cmake" "$lib/pkgconfig/dbprint.pc" usr/share/doc/libdbprint-dev/copyright
holds "$tool_deb" usr/bin/dbprint usr/share/man/man1/dbprint.1.gz usr/share/doc/dbprint/copyright \
  usr/share/doc/dbprint/changelog.gz usr/share/bash-completion/completions/dbprint \
  usr/share/zsh/vendor-completions/_dbprint usr/share/fish/vendor_completions.d/dbprint.fish
contents "$tool_deb" | grep -q '^usr/lib/' && fail "the dbprint package holds libraries"
contents "$dev" | grep -q '\.so\.' && fail "libdbprint-dev holds a versioned library"

# apt takes the three files and finds what they depend on.
apt-get install -s --no-install-recommends "$libs" "$dev" "$tool_deb" >"$work/apt.log" 2>&1 ||
  { cat "$work/apt.log" >&2; fail "apt cannot install the packages"; }
for p in "libdbprint$major" libdbprint-dev dbprint; do
  grep -q "^Conf $p ($version" "$work/apt.log" || { cat "$work/apt.log" >&2; fail "apt does not install $p"; }
done

# dpkg installs them into the scratch root, with its own database.
mkdir -p "$root/var/lib/dpkg/updates" "$root/var/lib/dpkg/info"
: >"$root/var/lib/dpkg/status"
# Not as root: fakeroot takes the files' owner (root) for dpkg.
as_root=()
[ "$(id -u)" = 0 ] || as_root=(fakeroot)
dpkg_root() { "${as_root[@]}" dpkg --root="$root" --force-not-root --force-depends --log=/dev/null "$@"; }
dpkg_root -i "$libs" "$dev" "$tool_deb" >"$work/dpkg.log" 2>&1 || { cat "$work/dpkg.log" >&2; fail "dpkg -i"; }
for l in dbprint cdbio; do
  [ "$(readlink "$root/$lib/lib$l.so.$major")" = "lib$l.so.$version" ] || fail "lib$l.so.$major is not a link to lib$l.so.$version"
  [ "$(readlink "$root/$lib/lib$l.so")" = "lib$l.so.$major" ] || fail "lib$l.so is not a link to lib$l.so.$major"
done
gzip -dc "$root/usr/share/doc/dbprint/changelog.gz" | head -n 1 | grep -q "^dbprint ($version)" ||
  fail "the changelog does not begin with version $version"
cmp -s "$root/usr/share/doc/dbprint/copyright" "$root/usr/share/doc/libdbprint$major/copyright" ||
  fail "the packages have different copyright files"
grep -q '^License: MIT$' "$root/usr/share/doc/dbprint/copyright" || fail "the copyright file names no MIT licence"

# 1. The packaged tool, with the packaged libraries.
export LD_LIBRARY_PATH=$root/$lib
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

# bash completes the installed tool's commands.
got=$(bash -c 'source "$1"; COMP_WORDS=(dbprint de); COMP_CWORD=1; _dbprint; echo "${COMPREPLY[*]}"' bash \
  "$root/usr/share/bash-completion/completions/dbprint")
[ "$got" = delta ] || fail "the installed bash completion completes 'dbprint de' to '$got'"

# 2. The C example against the installed packages, through their CMake
# package and pkg-config.
cmake -S "$src/examples" -B "$work/example" -DCMAKE_PREFIX_PATH="$root/usr" >"$work/example.log" 2>&1 &&
  cmake --build "$work/example" >>"$work/example.log" 2>&1 || { cat "$work/example.log" >&2; fail "the example does not build with find_package"; }
"$work/example/print_vod" "$work/sample.db" "$work/example-full.txt" || fail "the example (CMake) failed"
cmp "$work/example-full.txt" "$src/tests/expected/sample-full.txt" || fail "the example (CMake) printed another report"
flags=$(PKG_CONFIG_PATH=$root/$lib/pkgconfig pkg-config --cflags --libs dbprint) || fail "pkg-config does not know the packaged dbprint"
# shellcheck disable=SC2086
cc -Wall -Wextra -Werror -o "$work/print_vod" "$src/examples/print_vod.c" $flags || fail "the example does not build with pkg-config"
"$work/print_vod" "$work/sample.db" "$work/pc-short.txt" short || fail "the example (pkg-config) failed"
cmp "$work/pc-short.txt" "$src/tests/expected/sample-short.txt" || fail "the example (pkg-config) printed another short report"

# 3. Removed, they leave nothing behind but folders.
dpkg_root -r dbprint libdbprint-dev "libdbprint$major" >>"$work/dpkg.log" 2>&1 || { cat "$work/dpkg.log" >&2; fail "dpkg -r"; }
left=$(cd "$root" && find usr ! -type d 2>/dev/null || true)
[ -z "$left" ] || fail "removing the packages left: $left"
echo "deb_test: $(basename "$libs"), $(basename "$dev"), $(basename "$tool_deb") lintian-clean; installed, the tool and the example print the sample"
