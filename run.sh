#!/usr/bin/env bash
# Installs what is missing, builds a release build and starts Ostrel.
set -euo pipefail
cd "$(dirname "$0")"
scripts/deps.sh run
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Release -DOSTREL_TESTS=OFF >/dev/null
cmake --build build -j "$(nproc)" --target ostrel
exec build/ostrel "$@"
