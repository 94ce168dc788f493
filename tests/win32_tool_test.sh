#!/usr/bin/env bash
# dbprint.exe under Wine against the Linux tool, after the DLL test
# (tests/win32_dll_test.sh) cross-built BINARY_DIR/win32 and wrote its
# databases:
#   win32_tool_test.sh BINARY_DIR LINUX_TOOL
# Every case of the table runs with the same arguments in two folders that
# hold the same files (the same times too, which the delta's title shows):
# the Linux tool in one, dbprint.exe in the other. Exit status, standard
# output and the files a case names must be equal byte for byte, and the
# messages on standard error too (their lines end in CR LF on Windows). The
# cases run in order, so a case may read what an earlier one wrote.
# Then dbprint.exe on a console (a pseudo-terminal): names in UTF-8 are
# shown as their characters, and the delta is coloured.
set -euo pipefail
bin=$1 linux_tool=$2
cross=$bin/win32
base=$bin/win32-test
work=$bin/win32-tool-test
exe=$cross/bin/dbprint.exe

fail() { echo "win32_tool_test: FAILED: $*" >&2; exit 1; }
[ -f "$exe" ] || fail "no $exe (the test win32_dll builds it)"
for f in first.db changed.db; do
  [ -s "$base/db/$f" ] || fail "no $base/db/$f (the test win32_dll writes it)"
done
export WINEPREFIX=$cross/wineprefix WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml=" TZ=UTC
unset DISPLAY WAYLAND_DISPLAY

# A name with letters beyond ASCII, in more than one script.
uni='Grüße_Ωμέγα_日本'
rm -rf "$work"
for side in linux windows; do
  mkdir -p "$work/$side/out"
  cp -p "$base/db/first.db" "$base/db/changed.db" "$work/$side/"
  cp -p "$base/db/first.db" "$work/$side/$uni.db"
  # A second name of the first database.
  ln "$work/$side/first.db" "$work/$side/hard.db"
  printf '%s\r\n' "$uni.db" changed.db >"$work/$side/$uni.list"
done

# name | exit status | files compared besides standard output | arguments
# (arguments and files are split at blanks).
cases=$(cat <<EOF
version        | 0 |                        | --version
help           | 0 |                        | delta --help
print          | 0 |                        | print first.db
short          | 0 |                        | print --short changed.db
print to file  | 0 | out/full.txt           | print -o out/full.txt first.db
utf-8          | 0 |                        | print --encoding utf-8 first.db
delta differs  | 1 |                        | delta first.db changed.db
delta alike    | 0 |                        | delta first.db hard.db
delta to file  | 1 | out/delta.txt          | delta --short -o out/delta.txt first.db changed.db
summary        | 1 |                        | delta --summary first.db changed.db
colour         | 1 |                        | delta --color=always changed.db first.db
print html     | 0 | out/first.html         | print --format html -o out/first.html first.db
delta html     | 1 |                        | delta --format html first.db changed.db
delta json     | 1 | out/delta.json         | delta --format json -o out/delta.json first.db changed.db
export         | 0 | out/changed.json       | export changed.db -o out/changed.json
import         | 0 | out/back.db            | import out/changed.json -o out/back.db
round trip     | 0 |                        | delta changed.db out/back.db
unicode print  | 0 | out/$uni.txt           | print -o out/$uni.txt $uni.db
unicode delta  | 1 |                        | delta $uni.db changed.db
unicode html   | 0 |                        | print --format html $uni.db
unicode export | 0 |                        | export $uni.db
unicode list   | 0 | out/u/$uni.txt out/u/changed.txt | print --out-dir out/u --list $uni.list
find           | 0 |                        | find Rosa first.db changed.db
find parallel  | 0 |                        | find -c -i -j 2 rosa first.db changed.db $uni.db
find json      | 0 |                        | find --format json -F [1411] first.db
find none      | 1 |                        | find zzzz first.db
batch index    | 1 | out/i/first--changed.html out/i/index.json out/i/index.html | delta --out-dir out/i --format html first.db=changed.db
input kept     | 2 | first.db               | print -o first.db first.db
link kept      | 2 | first.db hard.db       | delta -o hard.db changed.db first.db
wal kept       | 2 |                        | export first.db -o first.db-wal
missing        | 2 |                        | print missing.db
directory      | 1 |                        | print -o out first.db
EOF
)

run() {  # run SIDE OUT_PREFIX ARGS...: the status of the tool of SIDE
  local side=$1 prefix=$2; shift 2
  local status=0
  if [ "$side" = linux ]; then
    (cd "$work/linux" && "$linux_tool" "$@") >"$prefix.out" 2>"$prefix.err" || status=$?
  else
    (cd "$work/windows" && wine "$exe" "$@") >"$prefix.out" 2>"$prefix.err" || status=$?
  fi
  echo "$status"
}

n=0
while IFS='|' read -r name expected files args; do
  name=$(echo $name) expected=$(echo $expected)
  read -r -a argv <<<"$args"
  read -r -a compared <<<"$files"
  n=$((n + 1))
  l=$(run linux "$work/$n.linux" "${argv[@]}")
  w=$(run windows "$work/$n.windows" "${argv[@]}")
  [ "$l" = "$expected" ] || fail "$name: the Linux tool ends with $l, expected $expected ($(cat "$work/$n.linux.err"))"
  [ "$w" = "$expected" ] || fail "$name: dbprint.exe ends with $w, expected $expected ($(tr -d '\r' <"$work/$n.windows.err"))"
  cmp "$work/$n.linux.out" "$work/$n.windows.out" || fail "$name: standard output differs ($args)"
  tr -d '\r' <"$work/$n.windows.err" | cmp - "$work/$n.linux.err" || fail "$name: the messages differ ($args)"
  for f in ${compared[@]+"${compared[@]}"}; do
    [ -f "$work/linux/$f" ] || fail "$name: the Linux tool wrote no $f"
    cmp "$work/linux/$f" "$work/windows/$f" || fail "$name: $f differs"
    # The two tools wrote it at different moments; later cases (a delta's
    # title) show its time, which must not differ by that.
    touch -r "$work/linux/$f" "$work/windows/$f"
  done
  # Every refusal leaves the inputs as they were, and no temporary beside them.
  if [ "$expected" = 2 ]; then
    cmp "$base/db/first.db" "$work/windows/first.db" || fail "$name: dbprint.exe changed first.db"
  fi
done <<<"$cases"
# A device is written in place: the report goes nowhere, nothing is left.
(cd "$work/windows" && wine "$exe" print -o NUL first.db) || fail "print -o NUL failed"
# Standard input carries its bytes as they are: the JSON form read from it.
for side in linux windows; do
  tool=("$linux_tool")
  [ $side = linux ] || tool=(wine "$exe")
  (cd "$work/$side" && "${tool[@]}" import - -o out/stdin.db <out/changed.json) || fail "$side: import from standard input"
done
cmp "$work/linux/out/stdin.db" "$work/windows/out/stdin.db" || fail "import from standard input: the databases differ"

# Windows ways: /? shows the help; the tool expands * and ? in the last
# component of its file arguments (cmd.exe and PowerShell do not), sorted by
# name; a pattern that matches nothing is refused, naming it; the output
# folder of a batch stays only when a report went into it.
for args in "/?|--help" "print /?|print --help" "delta /?|delta --help"; do
  read -r -a w <<<"${args%|*}"
  read -r -a l <<<"${args#*|}"
  (cd "$work/windows" && wine "$exe" "${w[@]}") >"$work/help.windows" 2>&1 || fail "dbprint.exe ${w[*]} failed"
  "$linux_tool" "${l[@]}" >"$work/help.linux"
  tr -d '\r' <"$work/help.windows" | cmp -s - "$work/help.linux" || fail "dbprint.exe ${w[*]} is not the help of ${l[*]}"
done
mkdir -p "$work/windows/sites" "$work/windows/bad"
cp -p "$base/db/first.db" "$work/windows/sites/b.db"
cp -p "$base/db/changed.db" "$work/windows/sites/A.db"
cp -p "$base/db/changed.db" "$work/windows/sites/c.dbx"
# By name with letters of either case alike: a before B (which bytes put
# first).
echo "not a database" >"$work/windows/bad/B.db"
echo "not a database" >"$work/windows/bad/a.db"
status=0
(cd "$work/windows" && wine "$exe" print --out-dir 'out\w' 'sites\*.db') >"$work/w.out" 2>"$work/w.err" || status=$?
[ "$status" = 0 ] || fail "print --out-dir out\w sites\*.db exited $status: $(tr -d '\r' <"$work/w.err")"
[ "$(cd "$work/windows/out/w" && LC_ALL=C ls | tr '\n' ' ')" = "A.txt b.txt " ] || fail "sites\*.db printed: $(ls "$work/windows/out/w")"
cmp "$work/windows/out/w/b.txt" "$base/wine/full.txt" || fail "sites\*.db: b.txt is not the report of first.db"
# find takes its pattern first: a * there is the expression's.
status=0
(cd "$work/windows" && wine "$exe" find -c '.*' 'sites\*.db') >"$work/w.out" 2>"$work/w.err" || status=$?
[ "$status" = 0 ] || fail "find -c '.*' sites\*.db exited $status: $(tr -d '\r' <"$work/w.err")"
[ "$(tr -d '\r' <"$work/w.out" | cut -d: -f1 | tr '\n' ' ')" = 'sites\A.db sites\b.db ' ] ||
  fail "find over sites\*.db: $(tr -d '\r' <"$work/w.out")"
status=0
(cd "$work/windows" && wine "$exe" print -j 1 --out-dir 'out\bad' 'bad\?.db') >"$work/w.out" 2>"$work/w.err" || status=$?
[ "$status" = 2 ] || fail "bad\?.db exited $status"
[ "$(tr -d '\r' <"$work/w.err" | grep -o '^dbprint: bad.[aB]\.db' | tr '\n' ' ')" = 'dbprint: bad\a.db dbprint: bad\B.db ' ] ||
  fail "bad\?.db: not the names sorted: $(tr -d '\r' <"$work/w.err")"
[ ! -e "$work/windows/out/bad" ] || fail "a batch without a report left its folder out\bad"
status=0
(cd "$work/windows" && wine "$exe" print --out-dir 'out\none' 'nowhere\*.db') >"$work/w.out" 2>"$work/w.err" || status=$?
[ "$status" = 2 ] || fail "nowhere\*.db exited $status"
grep -q 'nowhere\\\*\.db: no file matches' "$work/w.err" || fail "nowhere\*.db: $(tr -d '\r' <"$work/w.err")"
[ ! -e "$work/windows/out/none" ] || fail "a pattern without files left the folder out\none"

# On a console (Wine makes one of a pseudo-terminal): UTF-8 text is shown as
# its characters, and colour is on by default.
command -v script >/dev/null || fail "script (util-linux) is not installed"
on_console() {
  LC_ALL=C.UTF-8 timeout 60 script -qec "cd '$work/windows' && wine '$exe' $*" "$work/console.log" >/dev/null || true
}
on_console print --format html "$uni.db"
grep -q "<title>$uni.db (full report)" "$work/console.log" || fail "the console does not show the name $uni"
on_console delta first.db changed.db
grep -q $'\e\[31m' "$work/console.log" || fail "the delta on a console has no colour"
leftovers=$(find "$work/windows" -name '.dbprint-*' -o -name 'first.db-wal')
[ -z "$leftovers" ] || fail "files left behind: $leftovers"
# The refusals name the file that would have been replaced.
grep -q 'hard.db: is the database first.db; choose another output file' "$work"/*.windows.err ||
  fail "the refusal of hard.db does not name the database"
echo "win32_tool_test: $n cases, dbprint.exe under Wine equal to the Linux tool"
