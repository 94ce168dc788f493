#!/usr/bin/env bash
# Regenerates the expected reports of the sample (tests/expected/*.txt) on
# purpose, after a change that is meant to alter them. Review the diff before
# committing: every changed byte is a changed report.
#
#   bash scripts/update-expected.sh [BUILD_DIR]     (default: build)
set -euo pipefail
cd "$(dirname "$0")/.."
dir=${1:-build}
cmake -S . -B "$dir" >/dev/null
cmake --build "$dir" -j "$(nproc)" --target golden_test dbprint_cli >/dev/null
DBPRINT_UPDATE_EXPECTED=1 "$dir/tests/golden_test" --gtest_filter='SampleReports.*Printout'
git --no-pager diff --stat -- tests/expected 2>/dev/null || true
