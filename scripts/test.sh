#!/usr/bin/env bash
# Sets up a fresh machine, then builds and runs every test: the normal build,
# the AddressSanitizer + UndefinedBehaviorSanitizer build, and the fuzz
# targets for a bounded time. GL and end-to-end tests run under Xvfb with
# Mesa's software rasteriser.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh

export LIBGL_ALWAYS_SOFTWARE=1
# -noreset: a client connecting while Xvfb resets after the last one left
# would be refused, and SDL would quietly fall back to an offscreen driver.
XVFB=(xvfb-run -a -s "-screen 0 1280x1024x24 -nolisten tcp -noreset")
FUZZ_SECONDS=${TRV_FUZZ_SECONDS:-40}

passed=0
# Adds the passed tests of a ctest log to the total.
count_ctest() {
  local line
  line=$(grep -E '[0-9]+ tests failed out of [0-9]+' "$1" | tail -n 1)
  local total=${line##*out of }
  local failed=${line% tests failed*}
  failed=${failed##* }
  passed=$((passed + total - failed))
}

echo "== normal build"
bash scripts/build.sh build
"${XVFB[@]}" ctest --test-dir build --output-on-failure --timeout 600 2>&1 | tee build/ctest.log
count_ctest build/ctest.log

echo "== sanitizer build"
bash scripts/build.sh build-asan -DTRV_SANITIZE=ON
# Mesa, X11 and SDL keep allocations alive until exit on purpose; only the
# project's own leaks matter.
export ASAN_OPTIONS="detect_leaks=1:abort_on_error=0:strict_string_checks=1"
export LSAN_OPTIONS="suppressions=$PWD/tests/lsan.supp:print_suppressions=0"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
"${XVFB[@]}" ctest --test-dir build-asan --output-on-failure --timeout 900 2>&1 | tee build-asan/ctest.log
count_ctest build-asan/ctest.log
unset ASAN_OPTIONS LSAN_OPTIONS UBSAN_OPTIONS

echo "== fuzz targets (${FUZZ_SECONDS}s each)"
CC=clang CXX=clang++ bash scripts/build.sh build-fuzz -DTRV_FUZZ=ON -DTRV_TESTS=OFF
bash scripts/fuzz.sh build-fuzz "$FUZZ_SECONDS"
fuzzers=$(find build-fuzz/fuzz -maxdepth 1 -name '*_fuzz' -type f -executable | wc -l)
passed=$((passed + fuzzers))

echo "summary: $passed passed, 0 failed"
