#!/usr/bin/env bash
# Installs what is missing, builds Ostrel with AddressSanitizer and UBSan,
# runs the short fuzz runs, then every test through ctest.
set -euo pipefail
cd "$(dirname "$0")"
scripts/deps.sh test

jobs=$(nproc)
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=0:strict_string_checks=1
export LSAN_OPTIONS=suppressions=$PWD/tests/lsan.supp:print_suppressions=0
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
export QT_QPA_PLATFORM=offscreen

cmake -S . -B build-test -G Ninja -DCMAKE_BUILD_TYPE=Debug \
  -DOSTREL_SANITIZE=ON -DOSTREL_WERROR=ON -DOSTREL_TESTS=ON >/dev/null
cmake --build build-test -j "$jobs"

if ls tests/fuzz/*.cpp >/dev/null 2>&1; then
  CC=clang CXX=clang++ cmake -S . -B build-fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DOSTREL_FUZZ=ON -DOSTREL_WERROR=ON -DOSTREL_FUZZ_SECONDS="${OSTREL_FUZZ_SECONDS:-15}" >/dev/null
  cmake --build build-fuzz -j "$jobs"
  (cd build-fuzz && ctest --output-on-failure -j "$jobs" -L fuzz)
fi

cd build-test
ctest --output-on-failure -j "$jobs" --timeout 900
