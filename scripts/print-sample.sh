#!/usr/bin/env bash
# Builds dbprint and prints the bundled sample database.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo -DDBPRINT_TESTS=OFF >/dev/null
cmake --build build -j "$(nproc)" --target dbprint_cli sample_db >/dev/null
out=build/sample-report.txt
build/dbprint print -o "$out" build/sample/sample.db
echo "Printed the sample database into $out"
