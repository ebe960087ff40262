#!/usr/bin/env bash
# Builds one libFuzzer target against the sources in src/ and runs it.
#   scripts/fuzz.sh TARGET [SECONDS]     TARGET: log_lines, rules or config; default 60 s
#   scripts/fuzz.sh TARGET coverage      line coverage of src/ reached by the corpus so far
# The build and the growing corpus live in build-fuzz/; the seeds in
# fuzz/corpus/TARGET are only read (the rules target, fed logs as the
# log-lines target is, reads the log-lines seeds). A finding stops the run, leaves the input
# that caused it in build-fuzz/ and makes the script fail.
set -euo pipefail
cd "$(dirname "$0")/.."
TARGET=${1:?usage: scripts/fuzz.sh TARGET [SECONDS]}
RUN_SECONDS=${2:-60}
BUILD=${BUILD:-build-fuzz}
CXX=${FUZZ_CXX:-clang++}
[ -f "fuzz/${TARGET}_fuzz.cc" ] || { echo "fuzz.sh: no target fuzz/${TARGET}_fuzz.cc" >&2; exit 2; }
SEEDS=$TARGET
[ "$TARGET" = rules ] && SEEDS=log_lines
command -v "$CXX" >/dev/null || scripts/install-deps.sh clang libclang-rt-14-dev

# The version header that CMake writes from the project's version.
VERSION=$(sed -n 's/^project([^)]*VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt)
[ -n "$VERSION" ] || { echo "fuzz.sh: no project version in CMakeLists.txt" >&2; exit 2; }
mkdir -p "$BUILD/generated/base"
sed "s/@PROJECT_VERSION@/$VERSION/g" cmake/version.h.in >"$BUILD/generated/base/version.h.new"
cmp -s "$BUILD/generated/base/version.h.new" "$BUILD/generated/base/version.h" ||
  mv "$BUILD/generated/base/version.h.new" "$BUILD/generated/base/version.h"
rm -f "$BUILD/generated/base/version.h.new"
FLAGS=(-std=c++20 -O1 -g -fno-omit-frame-pointer -Isrc -I"$BUILD/generated"
       -fsanitize=address,undefined -fno-sanitize-recover=all)
OBJ="$BUILD/obj"
if [ "$RUN_SECONDS" = coverage ]; then
  FLAGS=(-std=c++20 -O0 -g -Isrc -I"$BUILD/generated" -fprofile-instr-generate -fcoverage-mapping)
  OBJ="$BUILD/obj-coverage"
fi
mkdir -p "$OBJ" "$BUILD/corpus-$TARGET"
# Every source file but the program's own main, instrumented for coverage.
pids=()
for source in src/base/*.cc src/run/*.cc src/logs/*.cc src/stats/*.cc src/report/*.cc \
    $(ls src/platform/*.cc | grep -v '_win32\.cc$'); do
  object="$OBJ/$(echo "$source" | tr / _).o"
  "$CXX" "${FLAGS[@]}" -fsanitize=fuzzer-no-link -c "$source" -o "$object" &
  pids+=($!)
done
for pid in "${pids[@]}"; do wait "$pid"; done
BINARY="$BUILD/${TARGET}_fuzz"
[ "$RUN_SECONDS" = coverage ] && BINARY="$BUILD/${TARGET}_coverage"
# Linked from an archive: a target takes only the sources it reaches, so the
# fuzzer's coverage counts only their branches.
rm -f "$OBJ/sources.a"
ar rcs "$OBJ/sources.a" "$OBJ"/*.o
"$CXX" "${FLAGS[@]}" -fsanitize=fuzzer "fuzz/${TARGET}_fuzz.cc" "$OBJ/sources.a" -o "$BINARY"

cd "$BUILD"
if [ "$RUN_SECONDS" = coverage ]; then
  rm -f "${TARGET}.profraw"
  LLVM_PROFILE_FILE="${TARGET}.profraw" "./${TARGET}_coverage" -runs=0 \
    "corpus-$TARGET" "../fuzz/corpus/$SEEDS" >"${TARGET}_coverage.out" 2>&1
  llvm-profdata merge -sparse "${TARGET}.profraw" -o "${TARGET}.profdata"
  llvm-cov report "./${TARGET}_coverage" -instr-profile="${TARGET}.profdata" \
    -ignore-filename-regex='(fuzz/|/usr/)' | sed "s|$(cd .. && pwd)/||"
  exit 0
fi
export UBSAN_OPTIONS="halt_on_error=1:print_stacktrace=1"
status=0
"./${TARGET}_fuzz" -max_total_time="$RUN_SECONDS" -print_final_stats=1 -max_len=65536 \
  -timeout=10 -rss_limit_mb=2048 -artifact_prefix="./${TARGET}-" \
  "corpus-$TARGET" "../fuzz/corpus/$SEEDS" >"${TARGET}_fuzz.out" 2>&1 || status=$?
if [ "$status" -ne 0 ]; then
  tail -n 60 "${TARGET}_fuzz.out"
else
  grep -E "^#[0-9]+[[:space:]]+(INITED|DONE)|^stat::(number_of_executed_units|peak_rss_mb|new_units_added)" \
    "${TARGET}_fuzz.out" || true
fi
echo "fuzz $TARGET: exit status $status after ${RUN_SECONDS} s (full output: $BUILD/${TARGET}_fuzz.out)"
exit "$status"
