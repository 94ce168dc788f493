#!/usr/bin/env bash
# Builds the tool with profile-guided optimisation in one build directory:
# an instrumented build (-DDBPRINT_PGO=generate), training runs on the
# benchmark database (full and short printouts, a delta against its changed
# copy), then the build that uses the profiles (-DDBPRINT_PGO=use).
#   bash bench/pgo.sh [BUILD_DIR]
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build-pgo}
jobs=${BUILD_JOBS:-4}

rm -rf "$build/pgo"
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DDBPRINT_BENCH=ON -DDBPRINT_TESTS=OFF \
  -DDBPRINT_PGO=generate >/dev/null
cmake --build "$build" -j "$jobs" --target dbprint_cli bench_db >/dev/null

tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
cp "$build/bench/bench.db" "$tmp/a.db"
cp "$build/bench/bench-changed.db" "$tmp/b.db"
"$build/dbprint" print -o "$tmp/full.txt" "$tmp/a.db"
"$build/dbprint" print --short -o "$tmp/short.txt" "$tmp/a.db"
"$build/dbprint" delta -o "$tmp/delta.txt" "$tmp/a.db" "$tmp/b.db" || [ $? -eq 1 ]

cmake -S . -B "$build" -DDBPRINT_PGO=use >/dev/null
cmake --build "$build" -j "$jobs" --target dbprint_cli >/dev/null
echo "pgo: $build/dbprint is built with the profiles in $build/pgo"
