#!/usr/bin/env bash
# Renews docs/index-sample.png, the README's picture of the index page of a
# batch of deltas (six sites: two changed, one broken), with headless
# Chromium (from an existing build).
#   bash scripts/index-screenshot.sh [BUILD_DIR]
set -euo pipefail
cd "$(dirname "$0")/.."
build=$(realpath "${1:-build}")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/monday" "$work/tuesday"
"$build/dbprint" import sample/sample.json -o "$work/sample.db"
"$build/dbprint" import sample/sample-changed.json -o "$work/sample-changed.db"
for site in berlin hamburg koeln muenchen stuttgart wien; do
  cp "$work/sample.db" "$work/monday/$site.db"
  cp "$work/sample.db" "$work/tuesday/$site.db"
done
cp "$work/sample-changed.db" "$work/tuesday/hamburg.db"
cp "$work/sample-changed.db" "$work/tuesday/wien.db"
echo "copy interrupted" > "$work/tuesday/stuttgart.db"
touch -d '2024-06-02 23:00' "$work"/monday/*.db
touch -d '2024-06-03 23:00' "$work"/tuesday/*.db
(cd "$work" && for site in berlin hamburg koeln muenchen stuttgart wien; do
  echo "monday/$site.db=tuesday/$site.db"; done >pairs.txt &&
  "$build/dbprint" delta --out-dir deltas --format html --list pairs.txt) || true
sandbox=()
[ "$(id -u)" -ne 0 ] || sandbox=(--no-sandbox)
chromium --headless --disable-gpu --disable-quic --no-first-run --disable-background-networking \
  --disable-component-update --disable-sync --hide-scrollbars "${sandbox[@]}" \
  --user-data-dir="$work/profile" --window-size=1560,420 \
  --screenshot="$PWD/docs/index-sample.png" "file://$work/deltas/index.html" 2>/dev/null
ls -l docs/index-sample.png
