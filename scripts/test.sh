#!/usr/bin/env bash
# Checks the layout of the sources, then builds and runs every test: once in a plain build, once under
# AddressSanitizer and UndefinedBehaviorSanitizer; the threads test under
# ThreadSanitizer; builds the Release configuration and checks its reports
# and its Debian package; then runs each fuzz target for half a minute. Warnings are errors here.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh --test

jobs=$(nproc)
run_suite() {
  local dir=$1; shift
  cmake -S . -B "$dir" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DDBPRINT_TESTS=ON -DDBPRINT_WERROR=ON "$@" >/dev/null
  cmake --build "$dir" -j "$jobs" >/dev/null
  (cd "$dir" && ctest --output-on-failure -j "$jobs")
}

echo "== source layout (clang-format)"
bash scripts/check-format.sh
echo "== tests"
run_suite build
echo "== tests under AddressSanitizer and UndefinedBehaviorSanitizer"
ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1 \
  run_suite build-asan -DDBPRINT_SANITIZE=ON
echo "== threads test under ThreadSanitizer"
cmake -S . -B build-tsan -DCMAKE_BUILD_TYPE=RelWithDebInfo -DDBPRINT_TESTS=ON -DDBPRINT_WERROR=ON -DDBPRINT_TSAN=ON >/dev/null
cmake --build build-tsan -j "$jobs" --target threads_test >/dev/null
(cd build-tsan && TSAN_OPTIONS=halt_on_error=1 ctest --output-on-failure -R '^Threads\.')
echo "== Release build"
cmake -S . -B build-release -DCMAKE_BUILD_TYPE=Release -DDBPRINT_TESTS=ON -DDBPRINT_WERROR=ON >/dev/null
cmake --build build-release -j "$jobs" >/dev/null
(cd build-release && ctest --output-on-failure -j "$jobs" -R '^(SampleReports\.|debian_package$)')
echo "== fuzzing, 30 seconds per target"
STRESS_SECONDS=5 bash scripts/fuzz-long.sh 30
