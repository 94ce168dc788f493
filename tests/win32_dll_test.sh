#!/usr/bin/env bash
# The 32-bit Windows DLL against the native build:
#   win32_dll_test.sh SOURCE_DIR BINARY_DIR NATIVE_HOST FIXTURE_TOOL
# cross-builds dbprint.dll and dbprint_host.exe (BINARY_DIR/win32), checks
# the DLL's export and import tables, runs the host under Wine and the native
# host on the same databases (the sample and a changed copy) and compares
# their reports byte for byte. Missing cross tools fail the test.
set -euo pipefail
src=$1 bin=$2 native_host=$3 fixtures=$4
cross=$bin/win32
work=$bin/win32-test

fail() { echo "win32_dll_test: FAILED: $*" >&2; exit 1; }
step_start=$SECONDS
step() { echo "win32_dll_test: $1 ($((SECONDS - step_start)) s)"; step_start=$SECONDS; }

for tool in i686-w64-mingw32-g++ i686-w64-mingw32-objdump wine; do
  command -v "$tool" >/dev/null || fail "$tool is not installed (scripts/setup.sh installs it)"
done

# Wine: the build's own prefix, no display, no Mono or Gecko prompts. The
# delta title holds local times: TZ=UTC means UTC to glibc and to msvcrt
# (which reads TZ in its own form and otherwise takes Wine's zone).
export WINEPREFIX=$cross/wineprefix WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml=" TZ=UTC
unset DISPLAY WAYLAND_DISPLAY

# 1. The cross build, incremental after the first run.
if [ ! -f "$cross/CMakeCache.txt" ]; then
  cmake -S "$src" -B "$cross" -DCMAKE_TOOLCHAIN_FILE="$src/cmake/mingw-i686.cmake" \
    -DCMAKE_BUILD_TYPE=Release >"$bin/win32-configure.log" 2>&1 ||
    { cat "$bin/win32-configure.log" >&2; fail "cannot configure the cross build"; }
fi
cmake --build "$cross" -j "$(nproc)" >"$bin/win32-build.log" 2>&1 ||
  { tail -n 40 "$bin/win32-build.log" >&2; fail "the cross build failed"; }
dll=$cross/bin/dbprint.dll host=$cross/bin/dbprint_host.exe
step "cross build"

# 2. 32-bit PE files; the DLL exports exactly these names, undecorated, and
# imports only Windows' own DLLs.
for f in "$dll" "$host"; do
  i686-w64-mingw32-objdump -f "$f" | grep -q 'file format pei-i386' || fail "$f is not a 32-bit Windows file"
done
dump=$(i686-w64-mingw32-objdump -p "$dll")
exports=$(sed -n '/^\[Ordinal\/Name Pointer\] Table/,/^$/p' <<<"$dump" | sed -n 's/^\s*\[ *[0-9]*\] //p' | sort)
expected=$(printf '%s\n' PrintDeltaVOD PrintVOD dbprint_close_database dbprint_open_database | sort)
[ "$exports" = "$expected" ] || fail "export table of dbprint.dll: $(echo $exports), expected $(echo $expected)"
for f in "$dll" "$host"; do
  while read -r name; do
    case ${name,,} in
      kernel32.dll|msvcrt.dll|user32.dll|advapi32.dll|ntdll.dll) ;;
      *) fail "$(basename "$f") needs $name, which is not part of Windows" ;;
    esac
  done < <(i686-w64-mingw32-objdump -p "$f" | sed -n 's/^\s*DLL Name: //p')
done
step "export and import tables"

# 3. The databases: the sample (or a database of the fixture tool) and a
# changed copy, read by both hosts under the same relative names.
rm -rf "$work"
mkdir -p "$work/db" "$work/native" "$work/wine"
sample=$bin/sample/sample.db
if [ -f "$sample" ]; then "$fixtures" "$work/db" "$sample"; else "$fixtures" "$work/db"; fi

# 4. Both hosts, then the reports compared.
(cd "$work/db" && "$native_host" ../native first.db changed.db) || fail "the native host failed"
step "native host"
(cd "$work/db" && wine "$host" ../wine first.db changed.db) || fail "the Windows host failed under Wine (status $?)"
step "Windows host under Wine"
reports=(full.txt short.txt second.txt delta.txt delta_short.txt)
for r in "${reports[@]}"; do
  [ -s "$work/native/$r" ] || fail "the native host wrote no $r"
  cmp "$work/native/$r" "$work/wine/$r" || fail "$r differs between Windows and Linux"
done
echo "win32_dll_test: ${#reports[@]} reports equal, byte for byte"
