#!/usr/bin/env bash
# Builds the benchmarks in release mode and prints every figure beside its
# peer or floor, as a ratio.
set -euo pipefail
cd "$(dirname "$0")"
scripts/deps.sh test
cmake -S . -B build-bench -G Ninja -DCMAKE_BUILD_TYPE=Release -DOSTREL_TESTS=OFF \
  -DOSTREL_BENCH=ON >/dev/null
cmake --build build-bench -j "$(nproc)"
export OSTREL_SOURCE_DIR=$PWD
for b in build-bench/bench/bench_*; do
  [ -x "$b" ] || continue
  echo "== $(basename "$b")"
  "$b" "$@"
done
for s in bench/*.sh; do
  [ -f "$s" ] || continue
  echo "== $(basename "$s")"
  bash "$s"
done
