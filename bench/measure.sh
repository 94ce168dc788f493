#!/usr/bin/env bash
# Whole-process figures of the dbprint tool on the benchmark database
# (build/bench/bench.db, written by gen_bench_db) and its changed copy, each
# a ratio measured in one run so that it holds on any machine:
#   1. `dbprint print`: instructions (callgrind, the whole process) per byte
#      of the full report, of the database and of its content as a rowid
#      table with its key index; and of the database with ten times its
#      records, the nine new tenths under item numbers that no printout
#      reads (the same report), against the plain one;
#   2. `dbprint delta` of the pair against `sqldiff` on the same pair, and
#      of the pair as rowid tables against `sqldiff` on those: wall time,
#      runs alternating, medians;
#   3. peak memory (max RSS) of print (both layouts, the tenfold and the
#      hundredfold database) and delta (of the pair, of the pair as rowid
#      tables, and of the tenfold pair) against the file sizes;
#   4. a batch of 200 databases with -j = cores, reports written to tmpfs
#      (/dev/shm) where there is one: reports per second, against -j 1 times
#      the cores (runs alternating, medians of BATCH_RUNS, default 7, with
#      the machine's load before and after);
#   5. `dbprint find` over 1,000 databases against printing them (-j = cores,
#      wall time), and per database in instructions (callgrind), for a
#      number and for a case-blind alternation;
# and the open cost per record (callgrind, db_open only). Run for both
# readers of the file: the SQLite library and cdbio's own reader.
#   bash bench/measure.sh [BUILD_DIR [RUNS]]
# BUILD_DIR (default build-bench) holds the library build, BUILD_DIR-own the
# build with -DCDBIO_OWN_SQLITE_READER=ON; MEASURE_CMAKE_ARGS adds options to
# both (-DDBPRINT_STATIC_TOOL=OFF: the tool linked dynamically). sqldiff
# comes from Debian's sqlite3-tools, installed here when missing.
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build-bench}
runs=${2:-21}
jobs=$(nproc)

if ! command -v sqldiff >/dev/null; then
  echo "measure: installing sqlite3-tools (sqldiff)" >&2
  sudo_cmd=()
  [ "$(id -u)" -eq 0 ] || sudo_cmd=(sudo)
  DEBIAN_FRONTEND=noninteractive "${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends sqlite3-tools >/dev/null
fi

configure() {
  # shellcheck disable=SC2086 # options, split as given
  cmake -S . -B "$1" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DDBPRINT_BENCH=ON -DDBPRINT_TESTS=OFF ${MEASURE_CMAKE_ARGS:-} "${@:2}" >/dev/null
  cmake --build "$1" -j "${BUILD_JOBS:-$jobs}" --target dbprint_cli dbprint_run bench_db >/dev/null
}
configure "$build" -DCDBIO_OWN_SQLITE_READER=OFF
configure "$build-own" -DCDBIO_OWN_SQLITE_READER=ON

tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
cp "$build/bench/bench.db" "$tmp/a.db"
cp "$build/bench/bench-changed.db" "$tmp/b.db"
# The same content as a rowid table with its key index, as other SQLite
# tools write it; the changed copy too.
as_rowid() {
  { echo "PRAGMA application_id=1448100930; PRAGMA user_version=1;"
    sqlite3 -readonly "$1" .dump | sed 's/) WITHOUT ROWID;$/);/'; } | sqlite3 "$2"
}
as_rowid "$tmp/a.db" "$tmp/rowid.db"
as_rowid "$tmp/b.db" "$tmp/rowid-b.db"
# Ten times the records: nine copies of each under item + 2000 .. 18000,
# numbers that no printout reads; the same report.
tenfold() {
  cp "$1" "$2"
  sqlite3 "$2" "WITH k(n) AS (SELECT 1 UNION ALL SELECT n + 1 FROM k WHERE n < 9)
    INSERT INTO records SELECT item + 2000 * n, index1, index2, count, data FROM records, k; VACUUM;"
}
tenfold "$tmp/a.db" "$tmp/a10.db"
tenfold "$tmp/b.db" "$tmp/b10.db"
# A hundred times the records: 55 copies under item + 2000 + 1124 * k, then
# 44 more of those with 32768 added to index1 below it (a key taken already
# is left out); the same report.
hundredfold() {
  cp "$1" "$2"
  sqlite3 "$2" "WITH k(n) AS (SELECT 0 UNION ALL SELECT n + 1 FROM k WHERE n < 54)
    INSERT INTO records SELECT item + 2000 + 1124 * n, index1, index2, count, data FROM records, k WHERE item < 2000;
    WITH k(n) AS (SELECT 0 UNION ALL SELECT n + 1 FROM k WHERE n < 43)
    INSERT OR IGNORE INTO records SELECT item + 2000 + 1124 * n, index1 + 32768, index2, count, data
      FROM records, k WHERE item < 2000 AND index1 < 32768; VACUUM;"
}
hundredfold "$tmp/a.db" "$tmp/a100.db"
size_a=$(stat -c %s "$tmp/a.db")
size_a10=$(stat -c %s "$tmp/a10.db")
size_a100=$(stat -c %s "$tmp/a100.db")
records100=$(sqlite3 -readonly "$tmp/a100.db" 'SELECT count(*) FROM records')
size_b10=$(stat -c %s "$tmp/b10.db")
size_rowid=$(stat -c %s "$tmp/rowid.db")
size_rowid_b=$(stat -c %s "$tmp/rowid-b.db")
size_b=$(stat -c %s "$tmp/b.db")
records=$(sqlite3 -readonly "$tmp/a.db" 'SELECT count(*) FROM records')

now_ns() { date +%s%N; }
median() { sort -n | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }
max_rss_kb() { /usr/bin/time -f %M "$@" 2>&1 >/dev/null | tail -1; }

echo "machine: $(lscpu | sed -n 's/^Model name: *//p'), $(nproc) cores, $(free -g | awk '/^Mem/ { print $2 }') GB;" \
     "load average $(cut -d' ' -f1-3 /proc/loadavg); $(. /etc/os-release; echo "$PRETTY_NAME"), $(g++ --version | head -1)"
echo "database: $records records, $size_a bytes; changed copy $size_b bytes; as a rowid table $size_rowid bytes;" \
     "tenfold $size_a10 bytes (changed copy $size_b10); hundredfold $records100 records, $size_a100 bytes"

for variant in sqlite3 own; do
  dir=$build
  [ "$variant" = own ] && dir=$build-own
  dbprint=$(realpath "$dir/dbprint")
  echo
  echo "== reader: $variant ($dir)"

  # 1. Instructions of the whole process per report byte, on both layouts.
  valgrind --tool=callgrind --callgrind-out-file="$tmp/print.cg" "$dbprint" print -o "$tmp/full.txt" "$tmp/a.db" \
    2>"$tmp/cg.log"
  instr=$(sed -n 's/.*Collected : \([0-9]*\).*/\1/p' "$tmp/cg.log")
  bytes=$(stat -c %s "$tmp/full.txt")
  valgrind --tool=callgrind --callgrind-out-file="$tmp/rowid.cg" "$dbprint" print -o "$tmp/rowid.txt" "$tmp/rowid.db" \
    2>"$tmp/cg.log"
  instr_rowid=$(sed -n 's/.*Collected : \([0-9]*\).*/\1/p' "$tmp/cg.log")
  cmp -s "$tmp/full.txt" "$tmp/rowid.txt" || echo "measure: the rowid table's report differs" >&2
  valgrind --tool=callgrind --callgrind-out-file="$tmp/tenfold.cg" "$dbprint" print -o "$tmp/tenfold.txt" "$tmp/a10.db" \
    2>"$tmp/cg.log"
  instr_tenfold=$(sed -n 's/.*Collected : \([0-9]*\).*/\1/p' "$tmp/cg.log")
  cmp -s "$tmp/full.txt" "$tmp/tenfold.txt" || echo "measure: the tenfold database's report differs" >&2
  valgrind --tool=callgrind --callgrind-out-file="$tmp/open.cg" --toggle-collect='cdbio::db_open*' \
    "$dir/bench/dbprint_run" open "$tmp/a.db" 2>"$tmp/cg.log"
  open=$(sed -n 's/.*Collected : \([0-9]*\).*/\1/p' "$tmp/cg.log")
  awk -v i="$instr" -v ir="$instr_rowid" -v it="$instr_tenfold" -v b="$bytes" -v o="$open" -v r="$records" 'BEGIN {
    printf "print: %d instructions, %d report bytes: %.1f per byte (target <= 40)\n", i, b, i / b
    printf "print, rowid table: %d instructions: %.1f per byte (target <= 40)\n", ir, ir / b
    printf "print, ten times the records, unread: %d instructions: %.2f x the plain one (target <= 1.5)\n", it, it / i
    printf "open:  %d instructions, %.0f per record\n", o, o / r }'

  # 2. dbprint delta against sqldiff, alternating, medians; both layouts.
  delta_against_sqldiff() {
    : >"$tmp/delta.t"; : >"$tmp/sqldiff.t"
    for _ in $(seq "$runs"); do
      t0=$(now_ns); "$dbprint" delta -o "$tmp/delta.txt" "$2" "$3" || true; t1=$(now_ns)
      sqldiff "$2" "$3" >"$tmp/sqldiff.txt"; t2=$(now_ns)
      echo $(( (t1 - t0) / 1000 )) >>"$tmp/delta.t"
      echo $(( (t2 - t1) / 1000 )) >>"$tmp/sqldiff.t"
    done
    d=$(median <"$tmp/delta.t"); s=$(median <"$tmp/sqldiff.t")
    awk -v what="$1" -v d="$d" -v s="$s" -v n="$runs" 'BEGIN {
      printf "%s: %.1f ms, sqldiff %.1f ms (medians of %d alternating runs): %.2f x (target <= 0.2)\n",
        what, d / 1000, s / 1000, n, d / s }'
  }
  delta_against_sqldiff "delta" "$tmp/a.db" "$tmp/b.db"
  cp "$tmp/delta.txt" "$tmp/delta-own.txt"
  delta_against_sqldiff "delta, rowid tables" "$tmp/rowid.db" "$tmp/rowid-b.db"
  # The title (the second line) names the files; the differences are the same.
  cmp -s <(tail -n +3 "$tmp/delta-own.txt") <(tail -n +3 "$tmp/delta.txt") ||
    echo "measure: the rowid tables' delta differs" >&2

  # 3. Peak memory.
  rss_print=$(max_rss_kb "$dbprint" print -o "$tmp/full.txt" "$tmp/a.db")
  rss_rowid=$(max_rss_kb "$dbprint" print -o "$tmp/rowid.txt" "$tmp/rowid.db")
  rss_tenfold=$(max_rss_kb "$dbprint" print -o "$tmp/tenfold.txt" "$tmp/a10.db")
  rss_hundred=$(max_rss_kb "$dbprint" print -o "$tmp/hundred.txt" "$tmp/a100.db")
  cmp -s "$tmp/full.txt" "$tmp/hundred.txt" || echo "measure: the hundredfold database's report differs" >&2
  rss_delta=$(max_rss_kb "$dbprint" delta -o "$tmp/delta.txt" "$tmp/a.db" "$tmp/b.db" || true)
  rss_delta_rowid=$(max_rss_kb "$dbprint" delta -o "$tmp/delta.txt" "$tmp/rowid.db" "$tmp/rowid-b.db" || true)
  rss_delta10=$(max_rss_kb "$dbprint" delta -o "$tmp/delta.txt" "$tmp/a10.db" "$tmp/b10.db" || true)
  awk -v p="$rss_print" -v pr="$rss_rowid" -v pt="$rss_tenfold" -v ph="$rss_hundred" -v ah="$size_a100" -v d="$rss_delta" -v dt="$rss_delta10" \
      -v dr="$rss_delta_rowid" -v a="$size_a" -v ar="$size_rowid" -v at="$size_a10" -v b="$size_b" \
      -v br="$size_rowid_b" -v bt="$size_b10" 'BEGIN {
    mib = 1048576
    printf "peak memory: print %.1f MiB (limit file + 14 MiB = %.1f MiB), rowid table %.1f MiB (limit %.1f MiB)\n",
      p / 1024, a / mib + 14, pr / 1024, ar / mib + 14
    printf "peak memory: print, ten times the records %.1f MiB, file %.1f MiB (limit 1.3 x file + 14 MiB = %.1f MiB)\n",
      pt / 1024, at / mib, 1.3 * at / mib + 14
    printf "peak memory: print, a hundred times the records %.1f MiB, file %.1f MiB (limit 1.3 x file + 14 MiB = %.1f MiB)\n",
      ph / 1024, ah / mib, 1.3 * ah / mib + 14
    printf "peak memory: delta %.1f MiB (limit both files + 14 MiB = %.1f MiB)\n", d / 1024, (a + b) / mib + 14
    printf "peak memory: delta, rowid tables %.1f MiB (limit both files + 14 MiB = %.1f MiB)\n",
      dr / 1024, (ar + br) / mib + 14
    printf "peak memory: delta, ten times the records %.1f MiB (limit 1.3 x both files = %.1f MiB)\n",
      dt / 1024, 1.3 * (at + bt) / mib }'

  # 4. A batch of 200 databases, -j = cores and -j 1, reports on tmpfs:
  # runs alternating, medians (the machine may be shared: its load is said).
  out=$tmp
  [ -d /dev/shm ] && [ -w /dev/shm ] && out=$(mktemp -d -p /dev/shm)
  mkdir -p "$tmp/batch" "$out/reports"
  for i in $(seq -w 1 200); do ln -sf "$tmp/a.db" "$tmp/batch/site$i.db"; done
  batch_us() {
    rm -rf "$out/reports"/*
    local t0 t1
    t0=$(now_ns)
    "$dbprint" print -j "$1" --out-dir "$out/reports" "$tmp"/batch/*.db >/dev/null 2>&1
    t1=$(now_ns)
    echo $(( (t1 - t0) / 1000 ))
  }
  batch_runs=${BATCH_RUNS:-7}
  load_before=$(cut -d' ' -f1 /proc/loadavg)
  : >"$tmp/batch_jobs.t"; : >"$tmp/batch_one.t"
  for _ in $(seq "$batch_runs"); do
    batch_us "$jobs" >>"$tmp/batch_jobs.t"
    batch_us 1 >>"$tmp/batch_one.t"
  done
  t_jobs=$(median <"$tmp/batch_jobs.t"); t_one=$(median <"$tmp/batch_one.t")
  awk -v t="$t_jobs" -v t1="$t_one" -v j="$jobs" -v n="$batch_runs" -v l0="$load_before" \
      -v l1="$(cut -d' ' -f1 /proc/loadavg)" 'BEGIN {
    r = 200 / (t / 1e6); r1 = 200 / (t1 / 1e6)
    printf "batch: 200 full reports with -j %d in %.3f s: %.1f reports per second; -j 1 %.1f per second:" \
      " %.2f x (-j 1 x cores) (target >= 0.8; medians of %d alternating runs, load %s to %s)\n",
      j, t / 1e6, r, r1, r / (r1 * j), n, l0, l1 }'

  # 5. find over 1,000 databases against printing them.
  for i in $(seq -w 201 1000); do ln -sf "$tmp/a.db" "$tmp/batch/site$i.db"; done
  instructions() {
    valgrind --tool=callgrind --callgrind-out-file="$tmp/find.cg" "$@" >/dev/null 2>"$tmp/cg.log" || true
    sed -n 's/.*Collected : \([0-9]*\).*/\1/p' "$tmp/cg.log"
  }
  timed_us() {
    local t0 t1
    t0=$(now_ns)
    "$@" >/dev/null 2>&1 || true
    t1=$(now_ns)
    echo $(( (t1 - t0) / 1000 ))
  }
  rm -rf "$out/reports"/*
  t_print=$(timed_us "$dbprint" print -j "$jobs" --out-dir "$out/reports" "$tmp"/batch/*.db)
  t_number=$(timed_us "$dbprint" find -j "$jobs" -c 4711 "$tmp"/batch/*.db)
  t_words=$(timed_us "$dbprint" find -j "$jobs" -c -i 'rosa|vogel' "$tmp"/batch/*.db)
  i_print=$(instructions "$dbprint" print -o /dev/null "$tmp/a.db")
  i_number=$(instructions "$dbprint" find -c 4711 "$tmp/a.db")
  i_words=$(instructions "$dbprint" find -c -i 'rosa|vogel' "$tmp/a.db")
  awk -v tp="$t_print" -v tn="$t_number" -v tw="$t_words" -v ip="$i_print" -v in_="$i_number" -v iw="$i_words" 'BEGIN {
    printf "find: 1,000 databases in %.2f s (a number), %.2f s (-i, alternation); printing them %.2f s:" \
      " %.2f x, %.2f x (target <= 2)\n", tn / 1e6, tw / 1e6, tp / 1e6, tn / tp, tw / tp
    printf "find: per database %.1f M, %.1f M instructions; print %.1f M: %.2f x, %.2f x (target <= 2)\n",
      in_ / 1e6, iw / 1e6, ip / 1e6, in_ / ip, iw / ip }'
  rm -rf "$tmp/batch" "$out/reports"
  [ "$out" = "$tmp" ] || rmdir "$out"
done
