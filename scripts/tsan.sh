#!/usr/bin/env bash
# Builds the test suite with ThreadSanitizer into build-tsan/ and runs the
# tests whose work is shared with the worker threads: the log reader, the
# page rows and whole runs. Any race report fails the run.
#   scripts/tsan.sh [extra gtest arguments]
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD=${BUILD:-build-tsan}
JOBS=${JOBS:-$(nproc)}

scripts/install-deps.sh
cmake -S . -B "$BUILD" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DBUILD_TESTING=ON -DFRAGBOK_TSAN=ON >/dev/null
cmake --build "$BUILD" -j "$JOBS" --target fragbok_tests

export TSAN_OPTIONS="halt_on_error=1:exitcode=86${TSAN_OPTIONS:+:$TSAN_OPTIONS}"
"$BUILD/fragbok_tests" --gtest_filter='LogLineReader.*:OrderedRing.*:SlotTurn.*:LogOpener.*:LogWalk.*:OrderedStretches.*:StatsJson.*:Page.*:SkillPass.*:*Run*.*' "$@"
