#!/usr/bin/env bash
# The Windows batch runner under Wine, after win32_dll_test.sh built
# BINARY_DIR/win32 (dbprint.exe and the test host dbprint_batch_host.exe
# among the rest) and wrote its databases into BINARY_DIR/win32-test/db:
#   win32_batch_test.sh BINARY_DIR LINUX_TOOL
# 1. Batches of small tasks: statuses, messages (a long one too), outputs,
#    the jobs limit, more workers than one wait covers, workers that die, a
#    batch that changed under its workers.
# 2. Stops: SIGINT to the parent without a console (Wine's way of Ctrl-C),
#    and on a console (a pseudo-terminal): Ctrl-C typed, and Ctrl-C sent by
#    GenerateConsoleCtrlEvent (Wine sends no Ctrl-Break to a whole console).
#    Each ends the workers, leaves no temporary and starts no further task.
# 3. dbprint.exe against the Linux tool: batches with --out-dir (print,
#    short from a list, delta pairs, UTF-8), a failing job, the same reports,
#    messages and exit status; then Ctrl-C in a long batch, with and without
#    a console: exit status 130, complete reports only.
set -euo pipefail
bin=$1 linux_tool=$2
cross=$bin/win32
work=$bin/win32-batch-test
host=$cross/bin/dbprint_batch_host.exe

fail() { echo "win32_batch_test: FAILED: $*" >&2; exit 1; }
exe=$cross/bin/dbprint.exe dbs=$bin/win32-test/db
for f in "$host" "$exe" "$dbs/first.db" "$dbs/changed.db"; do
  [ -f "$f" ] || fail "no $f (the test win32_dll makes it)"
done
command -v script >/dev/null || fail "script (util-linux) is not installed"
export WINEPREFIX=$cross/wineprefix WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml=" TZ=UTC
unset DISPLAY WAYLAND_DISPLAY
rm -rf "$work"
mkdir -p "$work"

winpath() { local p=${1//\//\\}; echo "Z:$p"; }

# Checks a finished batch in directory d: the outputs (NAME.txt holding
# "NAME") are exactly those named, and no temporary is left.
check_outputs() {
  local d=$1 what=$2; shift 2
  local got expected=
  got=$(cd "$d" && ls -A | { grep -v '^active$\|\.here$\|\.hang$\|\.list$' || true; } | sort | tr '\n' ' ')
  for name in "$@"; do
    expected+="$name.txt "
    [ "$(cat "$d/$name.txt")" = "$name" ] || fail "$what: $name.txt holds $(cat "$d/$name.txt")"
  done
  expected=$(echo "$expected" | tr ' ' '\n' | sed '/^$/d' | sort | tr '\n' ' ')
  [ "$got" = "$expected" ] || fail "$what: the directory holds '$got', expected '$expected'"
}

# 1. Batches without a stop: name | jobs | tasks | exit status | statuses |
#    messages (#-separated, each a whole line of standard error) | outputs.
long_message=$(printf '0123456789 %.0s' $(seq 1 18182) | cut -c1-200000)
# More tasks than one wait of Windows covers (64 handles), all at once.
many_tasks=$(printf 't%d:write ' $(seq 70)) many_outputs=$(printf 't%d ' $(seq 70))
many_statuses=$(printf '0 %.0s' $(seq 70)) many_statuses=${many_statuses% }
while IFS='|' read -r name jobs tasks status statuses messages outputs; do
  d=$work/$name
  mkdir -p "$d"
  printf 'first:edit:tasks.list\nsecond:write\n' >"$d/tasks.list"
  set +e
  # shellcheck disable=SC2086 # the tasks are words
  wine "$host" "$jobs" "$(winpath "$d")" $tasks >"$d.out" 2>"$d.err"
  rc=$?
  set -e
  # Text-mode streams end their lines with CR LF.
  sed -i 's/\r$//' "$d.out" "$d.err"
  [ "$rc" = "$status" ] || { cat "$d.err" >&2; fail "$name: exit status $rc, expected $status"; }
  [ "$(cat "$d.out")" = "status: $statuses" ] || fail "$name: $(cat "$d.out"), expected status: $statuses"
  expected_lines=0
  IFS='#' read -ra wanted <<<"$messages"
  for m in "${wanted[@]}"; do
    [ -n "$m" ] || continue
    [ "$m" = LONG ] && m=$long_message
    printf 'dbprint: %s\n' "$m" >"$d.wanted"
    grep -qxFf "$d.wanted" "$d.err" || { cut -c1-200 "$d.err" >&2; fail "$name: no message '${m:0:80}'"; }
    expected_lines=$((expected_lines + 1))
  done
  [ "$(wc -l <"$d.err")" = "$expected_lines" ] || { cut -c1-200 "$d.err" >&2; fail "$name: other messages"; }
  # shellcheck disable=SC2086
  check_outputs "$d" "$name" $outputs
done <<EOF
mixed|2|a:write b:fail c:meet:d d:meet:c e:big:200000 f:die:C0000005 g:die:3 h:write|2|0 1 0 0 0 2 2 0|b: failed on purpose#LONG#f: the worker died (access violation, 0xC0000005)#g: the worker ended without its result (exit status 3)|a c d h
limit|3|a:write b:write c:write d:write e:write f:write g:write|0|0 0 0 0 0 0 0||a b c d e f g
one_at_a_time|1|a:write b:write c:write|0|0 0 0||a b c
many|100|$many_tasks|0|$many_statuses||$many_outputs
changed_list|1|@tasks.list|2|0 2|a worker found other tasks (the batch's list changed while it ran); task 2 was not run|first
EOF
echo "win32_batch_test: batches ran as planned"

# 2. Stops. Waits until the tasks named hang, then does what stops the batch.
await_hangs() {
  local d=$1; shift
  for _ in $(seq 300); do
    local all=1
    for h in "$@"; do [ -f "$d/$h.hang" ] || all=0; done
    [ $all = 1 ] && return 0
    sleep 0.1
  done
  return 1
}
# Wine turns SIGINT (also the one its console sends for Ctrl-C) into the
# Ctrl-C event by starting a thread in the signal handler; a signal that
# lands while the parent forks a worker deadlocks it in the C library. The
# stop is sent once the parent waits for its workers, and the wait for its
# end is bounded, so that a stuck parent fails the case instead of the run.
parent_waits() {
  local wchan
  for _ in $(seq 3000); do
    # The file has no line end: read fails, having read it.
    wchan=
    read -r wchan <"/proc/$1/wchan" 2>/dev/null || [ -n "$wchan" ] || return 1
    [[ $wchan = *pipe_read* ]] && return 0
    sleep 0.01
  done
  return 1
}
wait_ended() {
  local pid=$1 what=$2
  for _ in $(seq 600); do
    kill -0 "$pid" 2>/dev/null || { wait "$pid"; return; }
    sleep 0.1
  done
  kill -KILL "$pid"
  fail "$what: the batch did not end within a minute of the stop"
}
check_stop() {
  local what=$1 rc=$2 out=$3 expected=$4 d=$5
  [ "$rc" = 130 ] || fail "$what: exit status $rc, expected 130"
  [ "$out" = "$expected" ] || fail "$what: '$out', expected '$expected'"
  check_outputs "$d" "$what" "${@:6}"
}

# No console: Wine turns SIGINT to the process into its Ctrl-C event.
d=$work/sigint
mkdir -p "$d"
wine "$host" 2 "$(winpath "$d")" a:write b:hang c:hang d:write >"$d.out" 2>"$d.err" &
pid=$!
await_hangs "$d" b c || { kill $pid; fail "sigint: the tasks did not start"; }
parent_waits $pid || { kill $pid; fail "sigint: the batch does not wait for its workers"; }
kill -INT $pid
set +e
wait_ended $pid sigint
rc=$?
set -e
check_stop sigint $rc "$(tr -d '\r' <"$d.out" | tr '\n' ' ')" "status: 0 2 2 2 signal: 2 " "$d" a

# On a console. Its screen is drawn with escape sequences and cursor moves
# for blanks; what remains of the output without them is compared.
plain() { sed 's/\x1b\[[0-9;?]*[a-zA-Z]//g; s/\x1b\][^\x07]*\x07//g' "$1" | tr -d '\r\n ' | sed 's/\^C//g'; }
on_console() {
  local d=$1 keys=$2; shift 2
  mkdir -p "$d"
  {
    if [ "$keys" = ctrl-c ]; then
      await_hangs "$d" a b || true
      printf '\003'
    fi
    # The terminal stays open until the batch is over.
    for _ in $(seq 300); do plain "$d.out" | grep -q signal && break; sleep 0.1; done
  } | timeout 60 script -qec "wine '$host' 2 '$(winpath "$d")' $*" /dev/null >"$d.out"
}
while IFS='|' read -r name keys tasks; do
  set +e
  on_console "$work/$name" "$keys" $tasks
  rc=$?
  set -e
  check_stop "$name" $rc "$(plain "$work/$name.out")" "status:222signal:2" "$work/$name"
done <<'EOF'
typed_ctrl_c|ctrl-c|a:hang b:hang c:write
ctrl_c_event|none|a:hang b:interrupt c:write
EOF
echo "win32_batch_test: SIGINT and Ctrl-C stopped the batches and removed their temporaries"

# 3. dbprint.exe and the Linux tool, each in a folder of its own with the
# same databases (their times too: delta titles show them) and a file that
# is no database. name | arguments | exit status
inputs() {
  mkdir -p "$1"
  cp -p "$dbs/first.db" "$dbs/changed.db" "$1/"
  echo "not a database" >"$1/broken.db"
  touch -r "$dbs/first.db" "$1/broken.db"
  printf 'first.db\n# skipped\nchanged.db\nbroken.db\n' >"$1/dbs.list"
}
while IFS='|' read -r name args status; do
  for side in linux wine; do
    d=$work/$side/$name
    inputs "$d"
    set +e
    # shellcheck disable=SC2086 # the arguments are words
    if [ $side = linux ]; then
      (cd "$d" && "$linux_tool" $args 2>"../$name.err")
    else
      (cd "$d" && wine "$exe" $args 2>"../$name.err")
    fi
    echo $? >"$work/$side/$name.status"
    set -e
    sed -i 's/\r$//' "$work/$side/$name.err"
  done
  [ "$(cat "$work/linux/$name.status")" = "$status" ] ||
    fail "$name: the Linux tool's exit status $(cat "$work/linux/$name.status"), expected $status"
  [ "$(cat "$work/wine/$name.status")" = "$status" ] ||
    { cat "$work/wine/$name.err" >&2; fail "$name: exit status $(cat "$work/wine/$name.status"), expected $status"; }
  cmp "$work/linux/$name.err" "$work/wine/$name.err" ||
    { diff "$work/linux/$name.err" "$work/wine/$name.err" >&2; fail "$name: other messages than Linux's"; }
  [ -n "$(ls -A "$work/linux/$name/reports")" ] || fail "$name: the Linux tool wrote no reports"
  diff -r "$work/linux/$name/reports" "$work/wine/$name/reports" >&2 || fail "$name: other reports than Linux's"
done <<'EOF'
print|print --out-dir reports -j 2 first.db changed.db broken.db|2
short_list|print --short --out-dir reports -j 3 --list dbs.list|2
utf8|print --encoding utf-8 --out-dir reports first.db changed.db|0
delta|delta --out-dir reports -j 2 first.db=changed.db changed.db=first.db first.db=first.db|1
delta_failing|delta --short --out-dir reports first.db=changed.db broken.db=first.db|2
EOF
echo "win32_batch_test: dbprint.exe's batches wrote Linux's reports, messages and exit statuses"

# Ctrl-C in a batch of 40 databases, 2 at a time, once the first report is
# there: without a console (SIGINT) and typed on one.
long_batch() {
  mkdir -p "$1"
  for i in $(seq 40); do ln -f "$work/linux/print/first.db" "$1/db$i.db"; done
}
first_report() {
  for _ in $(seq 600); do
    compgen -G "$1/reports/*.txt" >/dev/null && return 0
    sleep 0.05
  done
  return 1
}
check_stopped_tool() {
  local what=$1 rc=$2 messages=$3 d=$4 written
  [ "$rc" = 130 ] || { cat "$messages" >&2; fail "$what: exit status $rc, expected 130"; }
  written=$(find "$d/reports" -name '*.txt' | wc -l)
  [ "$written" -lt 40 ] || fail "$what: all 40 reports were written before the stop"
  grep -q "stopped by Ctrl-C; $written of 40 reports were written, unfinished ones removed" "$messages" ||
    { cat "$messages" >&2; fail "$what: no stop message for $written reports"; }
  [ -z "$(find "$d/reports" -name '.dbprint-*')" ] || fail "$what: temporaries left: $(ls -A "$d/reports")"
  for f in "$d"/reports/*.txt; do
    cmp -s "$f" "$work/linux/print/reports/first.txt" || fail "$what: $(basename "$f") is not the whole report"
  done
}

d=$work/wine/stop_sigint
long_batch "$d"
(cd "$d" && exec wine "$exe" print --out-dir reports -j 2 db*.db 2>../stop_sigint.err) &
pid=$!
first_report "$d" || { kill $pid; fail "stop_sigint: no report was written"; }
parent_waits $pid || { kill $pid; fail "stop_sigint: the batch does not wait for its workers"; }
kill -INT $pid
set +e
wait_ended $pid stop_sigint
rc=$?
set -e
check_stopped_tool stop_sigint $rc "$work/wine/stop_sigint.err" "$d"

d=$work/wine/stop_typed
long_batch "$d"
set +e
{
  first_report "$d"
  # The parent is the one started by its Linux path; its workers by Z:.
  parent_waits "$(pgrep -f -n "^$exe print --out-dir reports")" || true
  printf '\003'
  for _ in $(seq 300); do plain "$d.out" | grep -q 'stoppedby' && break; sleep 0.1; done
} | (cd "$d" && timeout 60 script -qec "wine '$exe' print --out-dir reports -j 2 db*.db" /dev/null >"$d.out")
rc=${PIPESTATUS[1]}
set -e
# The console's screen without its escape sequences and the breaks of its
# 80 columns, blanks as they were.
sed 's/\x1b\[1C/ /g; s/\x1b\[[0-9;?]*[a-zA-Z]//g; s/\x1b\][^\x07]*\x07//g' "$d.out" | tr -d '\r\n' >"$d.text"
check_stopped_tool stop_typed "$rc" "$d.text" "$d"
echo "win32_batch_test: Ctrl-C stopped dbprint.exe's batches; the reports they left are whole"
