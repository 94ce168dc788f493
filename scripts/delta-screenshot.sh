#!/usr/bin/env bash
# Renews docs/delta-sample.png, the README's picture of the HTML delta of the
# sample and its changed copy, with headless Chromium (from an existing build).
#   bash scripts/delta-screenshot.sh [BUILD_DIR]
set -euo pipefail
cd "$(dirname "$0")/.."
build=$(realpath "${1:-build}")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
"$build/dbprint" import sample/sample.json -o "$work/sample.db"
"$build/dbprint" import sample/sample-changed.json -o "$work/sample-changed.db"
touch -d '2024-05-17 08:30' "$work/sample.db"
touch -d '2024-06-03 14:05' "$work/sample-changed.db"
(cd "$work" && "$build/dbprint" delta --format html -o delta.html sample.db sample-changed.db) || [ $? -eq 1 ]
sandbox=()
[ "$(id -u)" -ne 0 ] || sandbox=(--no-sandbox)
chromium --headless --disable-gpu --disable-quic --no-first-run --disable-background-networking \
  --disable-component-update --disable-sync --hide-scrollbars "${sandbox[@]}" \
  --user-data-dir="$work/profile" --window-size=1100,860 \
  --screenshot="$PWD/docs/delta-sample.png" "file://$work/delta.html" 2>/dev/null
ls -l docs/delta-sample.png
