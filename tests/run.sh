#!/usr/bin/env bash
# Builds the program twice, as released and with AddressSanitizer and
# UndefinedBehaviorSanitizer, and runs every test in both builds. These are
# the builds CI runs: with the tests, the benchmark's generator and -Werror.
set -euo pipefail
cd "$(dirname "$0")/.."
jobs=$(nproc 2>/dev/null || echo 2)
checked=(-DVEXA_TESTS=ON -DVEXA_BENCH=ON -DVEXA_WERROR=ON)

cmake -S . -B build -DCMAKE_BUILD_TYPE=Release "${checked[@]}"
cmake --build build -j"$jobs"
ctest --test-dir build --output-on-failure -j"$jobs"

cmake -S . -B build-sanitize -DCMAKE_BUILD_TYPE=Debug -DVEXA_SANITIZE=ON "${checked[@]}"
cmake --build build-sanitize -j"$jobs"
ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 \
  ctest --test-dir build-sanitize --output-on-failure -j"$jobs"
