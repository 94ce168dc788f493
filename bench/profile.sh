#!/usr/bin/env bash
# Counts instructions with callgrind (repeatable on any machine) for opening
# the sample database, its full and short printouts and a delta against the
# benchmarks' changed copy, and prints the ratios that the targets name:
# instructions per report byte of the full printout, open / full printout,
# delta / full printout. The profiles stay in BUILD_DIR/profiles/ for
# callgrind_annotate.
#   bash bench/profile.sh [BUILD_DIR [DB]]
# DB defaults to the sample; BUILD_DIR/bench/bench.db is the benchmark
# database (its changed copy here is the benchmarks' variant of it).
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build-bench}

cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DDBPRINT_BENCH=ON -DDBPRINT_TESTS=OFF >/dev/null
cmake --build "$build" -j "$(nproc)" --target dbprint_run sample_db bench_db >/dev/null

run=$build/bench/dbprint_run
out=$build/profiles
mkdir -p "$out"
cp "${2:-$build/sample/sample.db}" "$out/a.db"
"$run" variant "$out/a.db" "$out/b.db"

# Instructions inside the named function(s) only.
count() {
  local name=$1; shift
  local toggles=()
  case $name in
    open) toggles=(--toggle-collect='cdbio::db_open*') ;;
    delta) toggles=(--toggle-collect=PrintDeltaVOD) ;;
    *) toggles=(--toggle-collect=PrintVOD) ;;
  esac
  valgrind --tool=callgrind --callgrind-out-file="$out/$name.callgrind" "${toggles[@]}" "$run" "$@" 2>&1 |
    sed -n 's/.*Collected : \([0-9]*\).*/\1/p'
}

full=$(count full full "$out/a.db" "$out/full.txt")
short=$(count short short "$out/a.db" "$out/short.txt")
delta=$(count delta delta "$out/a.db" "$out/b.db" "$out/delta.txt")
open=$(count open open "$out/a.db")
bytes=$(stat -c %s "$out/full.txt")

awk -v full="$full" -v short="$short" -v delta="$delta" -v open="$open" -v bytes="$bytes" \
    -v sbytes="$(stat -c %s "$out/short.txt")" 'BEGIN {
  printf "full printout:  %12d instructions, %d bytes, %.1f per byte (target <= 40)\n", full, bytes, full / bytes
  printf "short printout: %12d instructions, %d bytes, %.1f per byte\n", short, sbytes, short / sbytes
  printf "delta:          %12d instructions, %.2f x the full printout (target <= 2.5)\n", delta, delta / full
  printf "open:           %12d instructions, %.2f x the full printout (target <= 1)\n", open, open / full
}'
echo "profiles: $out/*.callgrind (callgrind_annotate --inclusive=yes FILE)"
