#!/usr/bin/env bash
# Checks the layout of the sources, then builds and runs every test: once in a plain build, once under
# AddressSanitizer and UndefinedBehaviorSanitizer; the threads test under
# ThreadSanitizer; builds the Release configuration and checks its reports
# and its Debian package; the Windows build under Wine; then runs each fuzz target for half a minute.
# Warnings are errors here.
#
# The stages that do not depend on each other run side by side, each with
# its output in build-logs/<stage>.log, which is printed when the stage
# ends; the script fails when any stage fails. Builds and test runs hold
# back while the machine's load is above its number of processors. The
# Wine suites and the fuzz runs wait for the builds and suites of the first
# group, so that the Wine programs (and their timeouts) do not meet a
# machine that compiles on every core; the fuzz runs take a quarter of the
# processors beside them.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh --test

jobs=$(nproc)
logs=build-logs
rm -rf "$logs"
mkdir -p "$logs"

build() {
  local dir=$1; shift
  cmake --build "$dir" -j "$jobs" "$@" -- -l "$jobs" >/dev/null
}
configure() {
  local dir=$1; shift
  cmake -S . -B "$dir" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DDBPRINT_TESTS=ON -DDBPRINT_WERROR=ON "$@" >/dev/null
}
suite() {
  local dir=$1; shift
  (cd "$dir" && ctest --output-on-failure -j "$jobs" --test-load "$jobs" "$@")
}

stage_tests() {
  configure build
  build build
  suite build -E '^win32_'
}
stage_asan() {
  configure build-asan -DDBPRINT_SANITIZE=ON
  build build-asan
  ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1 suite build-asan
}
stage_tsan() {
  configure build-tsan -DDBPRINT_TSAN=ON
  build build-tsan --target threads_test
  TSAN_OPTIONS=halt_on_error=1 suite build-tsan -R '^Threads\.'
}
stage_release() {
  cmake -S . -B build-release -DCMAKE_BUILD_TYPE=Release -DDBPRINT_TESTS=ON -DDBPRINT_WERROR=ON >/dev/null
  build build-release
  suite build-release -R '^(SampleReports\.|debian_package$)'
}
# The builds of the Wine suites and of the fuzzing stage, beside the other
# builds: the suites and the fuzz runs then find them built.
stage_cross() { bash scripts/cross-build.sh "$(pwd)" "$(pwd)/build"; }
stage_fuzz_build() { FUZZ_BUILD_ONLY=1 STRESS_SECONDS=5 bash scripts/fuzz-long.sh 30; }
stage_wine() { suite build -R '^win32_'; }
stage_fuzz() { STRESS_SECONDS=5 bash scripts/fuzz-long.sh 30; }

failed=()
declare -A started names
# run_group STAGE...: runs the stages side by side and prints each log as
# its stage ends.
run_group() {
  local stage pid
  for stage in "$@"; do
    ("stage_$stage") >"$logs/$stage.log" 2>&1 &
    started[$!]=$(date +%s)
    names[$!]=$stage
  done
  while [ "${#names[@]}" -gt 0 ]; do
    local status=0
    wait -n -p pid || status=$?
    stage=${names[$pid]}
    local took=$(($(date +%s) - ${started[$pid]}))
    unset "names[$pid]" "started[$pid]"
    if [ "$status" -eq 0 ]; then
      echo "== $stage: passed (${took}s)"
    else
      echo "== $stage: FAILED with status $status (${took}s)"
      failed+=("$stage")
    fi
    cat "$logs/$stage.log"
  done
}

began=$(date +%s)
echo "== source layout (clang-format)"
bash scripts/check-format.sh || failed+=(format)
# The plain build's directory first, so that the cross build can go inside it.
mkdir -p build
run_group tests asan tsan release cross fuzz_build
run_group wine fuzz
echo "== all stages: $(($(date +%s) - began))s"
if [ "${#failed[@]}" -gt 0 ]; then
  echo "== failed: ${failed[*]}"
  exit 1
fi
echo "== every stage passed"
