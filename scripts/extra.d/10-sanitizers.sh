#!/usr/bin/env bash
# The unit suites and one full capture of the show under AddressSanitizer and UndefinedBehaviorSanitizer.
set -euo pipefail
jobs=$(nproc)
dir=build-asan
cmake -S . -B $dir -DCMAKE_BUILD_TYPE=Debug -DCORVID_SANITIZE=address,undefined \
  -DCORVID_DATA_DIR="$PWD/data" >/dev/null
cmake --build $dir -j"$jobs"
export ASAN_OPTIONS=detect_leaks=0:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
# The peer cross-checks ran in the plain build already, and the live run there; here the code paths matter.
ctest --test-dir $dir --output-on-failure -j"$jobs" --timeout 900 -LE 'test_data|test_music|live'
out=$(mktemp -d)
CORVID_HOST="monitor=headless capture=$out/capture fps=10 noframes" ./$dir/corvid-demo >/dev/null
rm -rf "$out"
