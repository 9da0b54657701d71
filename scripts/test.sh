#!/usr/bin/env bash
# Builds everything and runs every test: once normally, once under AddressSanitizer and
# UndefinedBehaviorSanitizer (libraries and their tests).
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/deps.sh
jobs=$(nproc)

# The tests get a temporary folder of their own (open to every user, as /tmp is: some tests run as
# another user) and must leave it as they found it.
scratch=$(mktemp -d)
chmod 1777 "$scratch"
trap 'rm -rf "$scratch"' EXIT
left_behind() {
  local left
  left=$(find "$scratch" -mindepth 1 -maxdepth 1 -printf '%f\n')
  [ -z "$left" ] && return 0
  printf 'The tests left this in their temporary folder:\n%s\n' "$left" >&2
  return 1
}

cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build build -j "$jobs"
TMPDIR=$scratch QT_QPA_PLATFORM=offscreen ctest --test-dir build --output-on-failure -j "$jobs" --timeout 900
left_behind

cmake -S . -B build-asan -G Ninja -DCMAKE_BUILD_TYPE=Debug -DQV_SANITIZE=ON \
  -DQV_BUILD_INSTALLER=OFF -DQV_BUILD_BENCHMARKS=OFF
cmake --build build-asan -j "$jobs"
TMPDIR=$scratch ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 \
  ctest --test-dir build-asan --output-on-failure -j "$jobs" --timeout 1800
left_behind
