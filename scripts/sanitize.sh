#!/usr/bin/env bash
# Builds the whole test suite with AddressSanitizer and UndefinedBehaviorSanitizer
# into build-asan/ and runs it. The first finding stops the process that met it,
# so any finding fails its test.
#   scripts/sanitize.sh [extra ctest arguments]
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD=${BUILD:-build-asan}
JOBS=${JOBS:-$(nproc)}

scripts/install-deps.sh
cmake -S . -B "$BUILD" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DBUILD_TESTING=ON -DFRAGBOK_SANITIZE=ON >/dev/null
cmake --build "$BUILD" -j "$JOBS"

# Findings halt at once, with an exit status of their own: the tests that run
# the program expect 0 to 3 and 130 or 143, so a finding in it never passes
# for the crash stop's 1. faketime may be preloaded in front of the sanitizer
# runtime by the tests that fix the date.
export ASAN_OPTIONS="halt_on_error=1:exitcode=86:detect_leaks=1:strict_string_checks=1:detect_stack_use_after_return=1:check_initialization_order=1:verify_asan_link_order=0${ASAN_OPTIONS:+:$ASAN_OPTIONS}"
export UBSAN_OPTIONS="halt_on_error=1:exitcode=86:print_stacktrace=1${UBSAN_OPTIONS:+:$UBSAN_OPTIONS}"
export LSAN_OPTIONS="exitcode=86${LSAN_OPTIONS:+:$LSAN_OPTIONS}"
cd "$BUILD"
ctest --output-on-failure -j "$JOBS" "$@"
