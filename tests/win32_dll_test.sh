#!/usr/bin/env bash
# The 32-bit Windows DLL against the native build:
#   win32_dll_test.sh SOURCE_DIR BINARY_DIR NATIVE_HOST FIXTURE_TOOL
# cross-builds dbprint.dll, cdbio.dll and dbprint_host.exe (BINARY_DIR/win32),
# checks the DLLs' export and import tables, runs the host under Wine and the native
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
bash "$src/scripts/cross-build.sh" "$src" "$bin" || fail "the cross build failed"
dll=$cross/bin/dbprint.dll cdbio=$cross/bin/cdbio.dll host=$cross/bin/dbprint_host.exe
step "cross build"

# 2. 32-bit PE files. dbprint.dll exports exactly PrintVOD and PrintDeltaVOD,
# undecorated, and imports cdbio.dll; cdbio.dll exports its C interface and
# the operations that the report calls; both need nothing beyond Windows.
for f in "$dll" "$cdbio" "$host"; do
  i686-w64-mingw32-objdump -f "$f" | grep -q 'file format pei-i386' || fail "$f is not a 32-bit Windows file"
done
exports_of() {
  i686-w64-mingw32-objdump -p "$1" | sed -n '/^\[Ordinal\/Name Pointer\] Table/,/^$/p' |
    sed -n 's/^\s*\[ *[0-9]*\] //p' | sort
}
check_exports() {
  local file=$1; shift
  local got expected
  got=$(exports_of "$file")
  expected=$(printf '%s\n' "$@" | sort)
  [ "$got" = "$expected" ] || fail "export table of $(basename "$file"): $(echo $got), expected $(echo $expected)"
}
check_exports "$dll" PrintVOD PrintDeltaVOD
check_exports "$cdbio" cdbio_open_database cdbio_close_database \
  set_db_ptr db_rddtb db_record db_rddtb_country_code db_rddtb_device_typ \
  db_calc_phy_to_log_port db_calc_slot_relport_phyport db_lock_runs db_unlock_runs \
  db_names_own_file db_selection db_reselect
imports_of() { i686-w64-mingw32-objdump -p "$1" | sed -n 's/^\s*DLL Name: //p'; }
imports_of "$dll" | grep -qix cdbio.dll || fail "dbprint.dll does not import cdbio.dll"
for f in "$dll" "$cdbio" "$host"; do
  while read -r name; do
    case ${name,,} in
      kernel32.dll|msvcrt.dll|user32.dll|advapi32.dll|ntdll.dll) ;;
      cdbio.dll) [ "$f" = "$dll" ] || fail "$(basename "$f") needs cdbio.dll" ;;
      *) fail "$(basename "$f") needs $name, which is not part of Windows" ;;
    esac
  done < <(imports_of "$f")
done
# Both DLLs carry the project's version in their version resource.
version=$(sed -n 's/^CMAKE_PROJECT_VERSION:[A-Z]*=//p' "$cross/CMakeCache.txt")
for f in "$dll" "$cdbio"; do
  strings -el "$f" | grep -qx "$version" || fail "$(basename "$f") has no version resource of $version"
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

# 5. A file that cdbio's own reader declines as not supported (UTF-16 text)
# is read by the DLL's SQLite: the same report as its UTF-8 original.
tool=$cross/bin/dbprint_concurrent.exe
(cd "$work/db" && wine "$tool" utf16 first.db utf16.db && wine "$tool" print utf16.db ../wine/utf16.txt - 0 ../wine/full.txt) ||
  fail "the UTF-16 copy of first.db did not print as first.db"
step "a UTF-16 database through SQLite"
