#!/usr/bin/env bash
# Compares `dbprint delta A B` with what it replaces, two `dbprint print`
# runs followed by diff of the two reports, side by side in one run.
# A is the sample database, B the benchmarks' changed copy of it.
#   bash bench/compare-delta.sh [BUILD_DIR [RUNS]]
# Uses hyperfine when it is installed, else a loop of timed runs.
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build-bench}
runs=${2:-30}

cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DDBPRINT_BENCH=ON -DDBPRINT_TESTS=OFF >/dev/null
cmake --build "$build" -j "$(nproc)" --target dbprint_cli dbprint_run sample_db >/dev/null

tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
cp "$build/sample/sample.db" "$tmp/a.db"
"$build/bench/dbprint_run" variant "$tmp/a.db" "$tmp/b.db"
dbprint=$(realpath "$build/dbprint")
delta="$dbprint delta -o $tmp/delta.txt $tmp/a.db $tmp/b.db"
prints="$dbprint print -o $tmp/a.txt $tmp/a.db && $dbprint print -o $tmp/b.txt $tmp/b.db && diff $tmp/a.txt $tmp/b.txt"
# Both exit with 1 when the databases differ; that is their answer, not a failure.
if command -v hyperfine >/dev/null; then
  hyperfine --warmup 3 --runs "$runs" -i --export-markdown "$tmp/result.md" \
    -n "dbprint delta" "$delta" -n "2 x dbprint print + diff" "sh -c '$prints >/dev/null'"
  cat "$tmp/result.md"
else
  time_runs() {
    local start end
    start=$(date +%s%N)
    for _ in $(seq "$runs"); do sh -c "$1" >/dev/null 2>&1 || true; done
    end=$(date +%s%N)
    echo "$(( (end - start) / runs / 1000 )) us"
  }
  echo "dbprint delta:            $(time_runs "$delta")"
  echo "2 x dbprint print + diff: $(time_runs "$prints")"
fi
