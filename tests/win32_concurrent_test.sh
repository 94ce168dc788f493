#!/usr/bin/env bash
# cdbio.dll reading a database while another Windows process writes it,
# under Wine, after win32_dll_test.sh (which builds the DLLs and writes the
# databases and their reports into BINARY_DIR/win32-test):
#   [DBPRINT_STRESS_SECONDS=N] win32_concurrent_test.sh BINARY_DIR
# 1. A writer commits two states in turn (rollback journal, then WAL, then
#    WAL without a pause between commits) while the DLL prints in a loop,
#    3 seconds in each mode (DBPRINT_STRESS_SECONDS:
#    the long form of scripts/fuzz-long.sh): every report is one of the two,
#    and reports keep coming while the writer commits: at least
#    MIN_REPORTS_PER_SECOND (far below the 30 to 70 that a loaded machine
#    gives; a load that waits out the writer's commits falls below it).
# 2. A writer holds an exclusive lock for a second: the open waits for it
#    and reads what it committed.
# 3. A writer keeps its exclusive lock: the open says "locked" (after the
#    busy timeout of 5 seconds).
set -euo pipefail
bin=$1
cross=$bin/win32
base=$bin/win32-test
work=$bin/win32-concurrent
exe=$cross/bin/dbprint_concurrent.exe

fail() { echo "win32_concurrent_test: FAILED: $*" >&2; exit 1; }
[ -f "$exe" ] || fail "no $exe (the test win32_dll builds it)"
for f in db/first.db db/changed.db wine/full.txt wine/second.txt; do
  [ -s "$base/$f" ] || fail "no $base/$f (the test win32_dll writes it)"
done

export WINEPREFIX=$cross/wineprefix WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml=" TZ=UTC
unset DISPLAY WAYLAND_DISPLAY

rm -rf "$work"
mkdir -p "$work"
cp "$base/db/first.db" "$base/db/changed.db" "$base/wine/full.txt" "$base/wine/second.txt" "$work/"
cd "$work"

# A fresh copy of the first state to write into, and the handshake files.
fresh() { rm -f live.db live.db-* ready stop; cp first.db live.db; }

# The writer in the background; its status once the reader is done.
writer_pid=
start_writer() { wine "$exe" "$@" >writer.log 2>&1 & writer_pid=$!; }
stop_writer() {
  touch stop
  wait "$writer_pid" || { cat writer.log >&2; fail "the writer failed"; }
  cat writer.log
}

min_reports_per_second=5
seconds=${DBPRINT_STRESS_SECONDS:-3}
for mode in DELETE WAL WAL-busy; do
  fresh
  case $mode in
    WAL-busy) start_writer write live.db WAL ready stop first.db changed.db 0 ;;
    *) start_writer write live.db "$mode" ready stop first.db changed.db ;;
  esac
  wine "$exe" print live.db report.txt ready "$seconds" full.txt second.txt >print.log ||
    { cat print.log; touch stop; wait "$writer_pid" || true; fail "torn or failed read in $mode mode"; }
  stop_writer
  cat print.log
  reports=$(sed -n 's/^dbprint_concurrent: \([0-9]*\) reports.*/\1/p' print.log)
  [ -n "$reports" ] || fail "no count of reports in $mode mode"
  [ "$reports" -ge $((min_reports_per_second * seconds)) ] ||
    fail "$reports reports in ${seconds}s in $mode mode, fewer than $min_reports_per_second per second"
done

fresh
start_writer hold live.db changed.db ready stop 1
wine "$exe" print live.db report.txt ready 0 second.txt ||
  { touch stop; wait "$writer_pid" || true; fail "the open did not wait for the writer's commit"; }
stop_writer

fresh
start_writer hold live.db changed.db ready stop 60
wine "$exe" refused live.db ready locked ||
  { touch stop; wait "$writer_pid" || true; fail "a database locked by a writer was not refused as locked"; }
stop_writer
echo "win32_concurrent_test: no torn report; the writer was waited for, then reported as locked"
