#!/usr/bin/env bash
# make bench: FragBok at the scale of a busy server. Builds fragbok in release
# mode, generates the seeded log sets (once a day, outside git), times the
# runs as whole processes and prints each median and the ratios.
#
#   bench/run.sh            seven runs of everything (BENCH_RUNS=N for others)
#   BENCH_DIR=/path ...     where the build and the sets go (default build-bench/)
set -euo pipefail
# Run as root, fragbok refuses a server folder that others can write: the
# folders made here are writable by their owner alone, whatever the umask.
umask 022
root=$(cd "$(dirname "$0")/.." && pwd)
work=${BENCH_DIR:-$root/build-bench}
build=$work/release

# /usr/bin/time gives the peak memory; tmux the 80 x 25 terminal.
"$root/scripts/install-deps.sh" time tmux
cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF > /dev/null
cmake --build "$build" -j "$(nproc)" --target fragbok sample_logs > /dev/null
# The hostile names' sets come from a generator of their own.
cmake --build "$build" -j "$(nproc)" --target hostile_names > /dev/null
exec python3 "$root/bench/measure.py" --build "$build" --sets "$work/sets" \
  --runs "${BENCH_RUNS:-7}"
