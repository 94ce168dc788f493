#!/usr/bin/env bash
# Regenerates the expected reports of the sample (tests/expected/*.txt) and
# the table of the report's labelling (tests/expected/sections.tsv) on
# purpose, after a change that is meant to alter them. Review the diff before
# committing: every changed byte is a changed report.
#
#   bash scripts/update-expected.sh [BUILD_DIR]     (default: build)
set -euo pipefail
cd "$(dirname "$0")/.."
dir=${1:-build}
cmake -S . -B "$dir" >/dev/null
cmake --build "$dir" -j "$(nproc)" --target golden_test sections_table_test dbprint_cli >/dev/null
DBPRINT_UPDATE_EXPECTED=1 "$dir/tests/golden_test" --gtest_filter='SampleReports.*Printout'
DBPRINT_UPDATE_EXPECTED=1 "$dir/tests/sections_table_test" --gtest_filter='SectionsTable.MatchesTheExpectedFile'
git --no-pager diff --stat -- tests/expected 2>/dev/null || true
