#!/usr/bin/env bash
# Builds the fuzz targets (clang, libFuzzer, AddressSanitizer and UBSan) and
# runs them all at the same time, each for SECONDS (default 7200) on JOBS
# parallel workers (default: a twelfth of the processors). The corpora in
# build-fuzz/corpus/ grow from run to run; inputs that crash land in
# build-fuzz/artifacts/<target>/, and the script fails when there are any.
# scripts/test.sh runs it for 30 seconds. FUZZ_TARGETS names fewer targets.
# Then the torn-read tests run in their long form (STRESS_SECONDS), on Linux
# and under Wine. FUZZ_BUILD_ONLY=1 makes the builds and stops.
#   [FUZZ_TARGETS="reader_diff ..."] bash scripts/fuzz-long.sh [SECONDS [JOBS]]
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh --test

seconds=${1:-7200}
jobs=${2:-$(( $(nproc) / 12 > 0 ? $(nproc) / 12 : 1 ))}
dir=build-fuzz
read -r -a targets <<<"${FUZZ_TARGETS:-raw_db structured reader_diff}"

CC=clang CXX=clang++ cmake -S . -B "$dir" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DDBPRINT_FUZZ=ON -DDBPRINT_SANITIZE=ON -DDBPRINT_TESTS=OFF >/dev/null
cmake --build "$dir" -j "$(nproc)" --target "${targets[@]/#/fuzz_}" fuzz_seeds fuzz_reader_seeds sample_db >/dev/null
# The builds of the long form of the torn-read test (below), on Linux and
# for Windows.
stress=${STRESS_SECONDS:-60}
if [ "$stress" != 0 ]; then
  cmake -S . -B build-stress -DCMAKE_BUILD_TYPE=RelWithDebInfo -DDBPRINT_TESTS=ON >/dev/null
  cmake --build build-stress -j 4 --target locked_read_test dbprint_host win32_fixtures sample_db >/dev/null
  bash scripts/cross-build.sh "$(pwd)" "$(pwd)/build-stress"
fi
# FUZZ_BUILD_ONLY set: the builds alone (scripts/test.sh makes them beside
# its other builds).
[ -z "${FUZZ_BUILD_ONLY:-}" ] || exit 0

export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1:symbolize=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
root=$(pwd)/$dir
rm -rf "$root/seeds"
"$root/fuzz/fuzz_seeds" "$root/seeds/raw_db" "$root/seeds/structured" "$root/sample/sample.db" >/dev/null
"$root/fuzz/fuzz_reader_seeds" "$root/seeds/reader_diff" >/dev/null
# The differential target starts from the seeds of raw_db too.
cp "$root/seeds/raw_db"/* "$root/seeds/reader_diff/"

# Longest input: a little more than the sample database file, and a
# structured input of a thousand records or so (fuzz::kStructuredMaxLen).
declare -A max_len=([raw_db]=400000 [structured]=65536 [reader_diff]=400000)
# Words of schema statements help the differential target into the SQL parser.
declare -A options=([raw_db]="" [structured]="" [reader_diff]="-dict=$(pwd)/fuzz/reader_diff.dict")
echo "fuzz: ${targets[*]} for ${seconds}s, $jobs workers each"
for target in "${targets[@]}"; do
  corpus=$root/corpus/$target
  artifacts=$root/artifacts/$target
  mkdir -p "$corpus" "$artifacts"
  rm -f "$artifacts"/fuzz-*.log
  # Each worker runs for the whole time; they share the corpus directory.
  (cd "$artifacts" && "$root/fuzz/fuzz_$target" -max_total_time="$seconds" -jobs="$jobs" -workers="$jobs" \
     -timeout=120 -rss_limit_mb=6144 -max_len="${max_len[$target]}" ${options[$target]} -print_final_stats=1 -artifact_prefix="$artifacts/" \
     "$corpus" "$root/seeds/$target" >"$artifacts/run.log" 2>&1) || true &
done
wait

failed=0
# The long form of the torn-read test: loads under a committing writer, in
# both journal modes, for a minute each (STRESS_SECONDS; 0 skips it).
if [ "$stress" != 0 ]; then
  DBPRINT_STRESS_SECONDS=$stress build-stress/tests/locked_read_test --gtest_filter='LockedRead.NoLoadMixesTwoCommits' |
    grep -E 'loads|FAILED|OK' || failed=1
  # The same under Wine: cdbio.dll prints while a Windows writer commits.
  (cd build-stress && ctest -R '^win32_dll$' >/dev/null) || { echo "stress: the Windows DLL test failed"; failed=1; }
  DBPRINT_STRESS_SECONDS=$stress bash tests/win32_concurrent_test.sh "$(pwd)/build-stress" |
    grep -E 'reports|commits|FAILED' || failed=1
fi
for target in "${targets[@]}"; do
  artifacts=$root/artifacts/$target
  found=$(find "$artifacts" -maxdepth 1 -type f \( -name 'crash-*' -o -name 'leak-*' -o -name 'timeout-*' \
          -o -name 'oom-*' \) | sort)
  grep -ah 'dbprint fuzz:' "$artifacts"/fuzz-*.log 2>/dev/null | sort | uniq -c || true
  grep -ah 'stat::number_of_executed_units' "$artifacts"/fuzz-*.log 2>/dev/null |
    awk -v t="$target" '{n += $2} END {print "fuzz: " t ": " n " inputs run"}'
  if [ -n "$found" ]; then
    echo "fuzz: $target found faults (logs in $artifacts/fuzz-*.log):"
    echo "$found"
    failed=1
  fi
done
exit $failed
