#!/usr/bin/env bash
# The Windows package after the DLL test (tests/win32_dll_test.sh) built
# BINARY_DIR/win32 and its reports:
#   win32_zip_test.sh BINARY_DIR
# makes it with cpack -G ZIP, checks its entries, unpacks it, checks that its
# DLLs need nothing beyond each other and Windows, and runs the test host
# beside the unpacked DLLs under Wine: its reports must be those that the
# DLL test found equal to Linux's. The packaged dbprint.exe prints the same
# version as the Linux tool (BINARY_DIR/dbprint) and the same report.
set -euo pipefail
bin=$1
cross=$bin/win32
work=$bin/win32-zip-test
reports=$bin/win32-test
fail() { echo "win32_zip_test: FAILED: $*" >&2; exit 1; }
[ -f "$cross/CMakeCache.txt" ] && [ -d "$reports/wine" ] || fail "the cross build and its reports are missing (the test win32_dll makes them)"
export WINEPREFIX=$cross/wineprefix WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml=" TZ=UTC
unset DISPLAY WAYLAND_DISPLAY

rm -rf "$work"
mkdir -p "$work"
(cd "$cross" && cpack -G ZIP -B "$work/packages") >"$work/cpack.log" 2>&1 || { cat "$work/cpack.log" >&2; fail "cpack -G ZIP"; }
version=$(sed -n 's/^CMAKE_PROJECT_VERSION:[A-Z]*=//p' "$cross/CMakeCache.txt")
zip=$work/packages/dbprint-$version-win32.zip
[ -f "$zip" ] || fail "no dbprint-$version-win32.zip: $(ls "$work/packages")"

# Exactly these files, under one folder.
top=dbprint-$version-win32
expected=$(printf "$top/%s\n" README.md README.txt dbprint.txt LICENSE.txt COPYRIGHT.txt bin/dbprint.exe bin/dbprint.dll bin/cdbio.dll lib/libdbprint.dll.a lib/libcdbio.dll.a \
  include/dbprint.h include/cdbio.h | sort)
got=$(cd "$work" && cmake -E tar tf "$zip" | grep -v '/$' | sort)
[ "$got" = "$expected" ] || fail "the package holds: $(echo $got)"
(cd "$work" && cmake -E tar xf "$zip")
dir=$work/$top

# The licence as Windows text: CR LF ends every line, and it is the MIT
# licence of the source tree; the statement of copyright names the
# licences of what is compiled in.
for f in LICENSE.txt COPYRIGHT.txt README.txt dbprint.txt; do
  [ "$(grep -c $'\r$' "$dir/$f")" = "$(wc -l <"$dir/$f")" ] || fail "$f has lines without CR LF"
done
src=$(sed -n 's/^CMAKE_HOME_DIRECTORY:[A-Z]*=//p' "$cross/CMakeCache.txt")
tr -d '\r' <"$dir/LICENSE.txt" | cmp -s - "$src/LICENSE" || fail "LICENSE.txt is not the source tree's LICENSE"
for l in MIT BSD-3-clause public-domain; do
  grep -q "^License: $l"$'\r$' "$dir/COPYRIGHT.txt" || fail "COPYRIGHT.txt has no licence $l"
done

# Every DLL that the packaged DLLs import is one of them or part of Windows.
for f in "$dir"/bin/*.dll "$dir"/bin/dbprint.exe; do
  while read -r name; do
    case ${name,,} in
      kernel32.dll|msvcrt.dll|user32.dll|advapi32.dll|ntdll.dll|shell32.dll|cdbio.dll) ;;
      *) fail "$(basename "$f") needs $name, which the package lacks" ;;
    esac
  done < <(i686-w64-mingw32-objdump -p "$f" | sed -n 's/^\s*DLL Name: //p')
done

# The Windows README says where the files go, the encoding for Notepad, -o
# rather than > in PowerShell, the licence; the manual page is its text.
for phrase in 'bin\dbprint.exe' '--encoding utf-8' 'PowerShell 5.1' 'MIT licence' "dbprint $version for Windows"; do
  grep -qF -- "$phrase" "$dir/README.txt" || fail "README.txt does not say $phrase"
done
grep -q '^EXIT STATUS'$'\r$' "$dir/dbprint.txt" || fail "dbprint.txt is not the manual page"
grep -q $'\b' "$dir/dbprint.txt" && fail "dbprint.txt has overstriking"

# Each program's version resource names the copyright and the licence.
for f in "$dir"/bin/*.dll "$dir"/bin/dbprint.exe; do
  strings -el "$f" | grep -qx 'Copyright (c) 2027 The dbprint developers. MIT licence.' ||
    fail "$(basename "$f") has no LegalCopyright of the licence"
done

# The host loads the DLLs from its own folder: the unpacked ones.
cp "$cross/bin/dbprint_host.exe" "$dir/bin/"
mkdir -p "$work/out"
(cd "$reports/db" && wine "$dir/bin/dbprint_host.exe" "$work/out" first.db changed.db) ||
  fail "the host failed under Wine with the packaged DLLs"
n=0
for r in "$reports"/wine/*.txt; do
  name=$(basename "$r")
  [ -f "$work/out/$name" ] || continue
  cmp "$r" "$work/out/$name" || fail "$name differs with the packaged DLLs"
  n=$((n + 1))
done
[ "$n" -ge 5 ] || fail "the host wrote only $n of the reports"
echo "win32_zip_test: $(basename "$zip") unpacks; its DLLs print $n reports as the build's"

# The packaged tool: its version line and the full report of the DLL test.
tool=$dir/bin/dbprint.exe
if [ -x "$bin/dbprint" ]; then
  linux_version=$("$bin/dbprint" --version)
  windows_version=$(wine "$tool" --version) || fail "dbprint.exe --version failed under Wine"
  [ "$windows_version" = "$linux_version" ] ||
    fail "dbprint.exe --version prints '$windows_version', the Linux tool '$linux_version'"
fi
(cd "$reports/db" && wine "$tool" print -o "$work/out/tool-full.txt" first.db) || fail "the packaged dbprint.exe failed to print"
cmp "$reports/wine/full.txt" "$work/out/tool-full.txt" || fail "the packaged dbprint.exe prints another report"
echo "win32_zip_test: the packaged dbprint.exe prints its version and the report as on Linux"
