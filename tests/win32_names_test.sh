#!/usr/bin/env bash
# The names that the DLLs take, under Wine, after the DLL test
# (tests/win32_dll_test.sh) cross-built BINARY_DIR/win32 and wrote its
# databases:
#   win32_names_test.sh BINARY_DIR
# 1. Every other name of a database's file and of the files beside it (a
#    hard link, the short name, the \\?\ form, another case, suffixes in
#    capitals) is refused as a report, and no file is touched.
# 2. Narrow names are read in the ANSI code page: under code page 1252 a
#    name whose bytes happen to be UTF-8 is still read in 1252, under 1251
#    the delta title shows a Cyrillic name in the report's ISO-8859-5, and
#    a program whose code page is UTF-8 passes UTF-8.
# 3. dbprint.exe keeps its Unicode names under either code page.
# Wine takes its ANSI code page from the locale of the process (LC_ALL) and
# needs that locale installed to name files in UTF-8: the locales are built
# here with localedef and found through LOCPATH.
set -euo pipefail
bin=$1
cross=$bin/win32
base=$bin/win32-test
work=$bin/win32-names-test
exe=$cross/bin/dbprint_names.exe tool=$cross/bin/dbprint.exe
# The same test program, its ANSI code page UTF-8 by its manifest.
exe_utf8=$cross/bin/dbprint_names_utf8.exe

fail() { echo "win32_names_test: FAILED: $*" >&2; exit 1; }
for f in "$exe" "$exe_utf8" "$tool" "$base/db/first.db" "$base/db/russian.db"; do
  [ -s "$f" ] || fail "no $f (the test win32_dll makes it)"
done
command -v localedef >/dev/null || fail "localedef is not installed (scripts/setup.sh installs locales)"
export WINEPREFIX=$cross/wineprefix WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml=" TZ=UTC
unset DISPLAY WAYLAND_DISPLAY LANG LANGUAGE

locales=$bin/win32-locales
mkdir -p "$locales"
for l in en_US ru_RU; do
  [ -d "$locales/$l.UTF-8" ] || localedef -i $l -f UTF-8 "$locales/$l.UTF-8" ||
    fail "localedef cannot build $l.UTF-8"
done
export LOCPATH=$locales
# in_locale LOCALE DIR PROGRAM ARGS...: runs a Windows program in DIR with
# the ANSI code page of LOCALE.
in_locale() {
  local locale=$1 dir=$2; shift 2
  (cd "$dir" && LC_ALL=$locale wine "$@")
}

rm -rf "$work"
mkdir -p "$work/own" "$work/1252" "$work/1251" "$work/65001"
stamp='2024-01-05 09:05 UTC'

# 1. The database's own files, under code page 1252.
cp "$base/db/first.db" "$work/own/Datenbank_Müller.db"
in_locale en_US.UTF-8 "$work/own" "$exe" own 1252 'Datenbank_M\xFCller.db' || fail "a name of the database's files was written"
cmp "$base/db/first.db" "$work/own/Datenbank_Müller.db" || fail "the database changed"
echo "win32_names_test: the database's files refused by every name"

# 2. Code page 1252: "B\xFCro.db" is Büro.db; "r\xC3\xBCport8.txt" is rÃ¼port8.txt,
# not rüport8.txt; the title shows Büro.db in ISO-8859-1.
cp "$base/db/first.db" "$work/1252/Büro.db"
touch -d "$stamp" "$work/1252/Büro.db"
in_locale en_US.UTF-8 "$work/1252" "$exe" ansi 1252 'B\xFCro.db' 'r\xC3\xBCport8.txt' delta.txt 'B\xFCro.db' \
  '5.01.2024 9:05' || fail "the names of code page 1252"
[ -f "$work/1252/rÃ¼port8.txt" ] && [ ! -e "$work/1252/rüport8.txt" ] ||
  fail "r\\xC3\\xBCport8.txt in code page 1252 made $(ls "$work/1252" | grep port || echo nothing)"

# Code page 1251: "\xCC\xE8\xF0.db" is Мир.db, shown in the Russian report
# as its ISO-8859-5 bytes.
cp "$base/db/russian.db" "$work/1251/Мир.db"
touch -d "$stamp" "$work/1251/Мир.db"
in_locale ru_RU.UTF-8 "$work/1251" "$exe" ansi 1251 '\xCC\xE8\xF0.db' '\xCC\xE8\xF0.txt' delta.txt '\xBC\xD8\xE0.db' \
  '5.01.2024 9:05' || fail "the names of code page 1251"
[ -f "$work/1251/Мир.txt" ] || fail "\\xCC\\xE8\\xF0.txt in code page 1251 did not make Мир.txt"
# A process of the UTF-8 code page passes UTF-8: the same bytes name rüport8.txt.
cp "$base/db/first.db" "$work/65001/Büro.db"
touch -d "$stamp" "$work/65001/Büro.db"
in_locale en_US.UTF-8 "$work/65001" "$exe_utf8" ansi 65001 'B\xC3\xBCro.db' 'r\xC3\xBCport8.txt' delta.txt 'B\xFCro.db' \
  '5.01.2024 9:05' || fail "the names of the UTF-8 code page"
[ -f "$work/65001/rüport8.txt" ] || fail "r\\xC3\\xBCport8.txt in the UTF-8 code page did not make rüport8.txt"
echo "win32_names_test: names read in code pages 1252, 1251 and UTF-8"

# 3. dbprint.exe takes its names in Unicode whatever the code page.
uni='Grüße_Ωμέγα_日本'
for locale in en_US.UTF-8 ru_RU.UTF-8; do
  d=$work/tool-$locale
  mkdir -p "$d"
  cp "$base/db/first.db" "$d/$uni.db"
  in_locale $locale "$d" "$tool" print -o "$uni.txt" "$uni.db" || fail "dbprint.exe under $locale"
  cmp "$base/wine/full.txt" "$d/$uni.txt" || fail "dbprint.exe under $locale wrote another report"
done
echo "win32_names_test: dbprint.exe keeps its Unicode names"
