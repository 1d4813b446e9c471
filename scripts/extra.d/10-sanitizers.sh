#!/usr/bin/env bash
# The unit suites and one full capture of the show under AddressSanitizer and UndefinedBehaviorSanitizer,
# built with clang (the plain build is GCC's), so that the tree keeps building with both compilers.
set -euo pipefail
jobs=$(nproc)
build=${1:-build}
dir=build-asan
cmake -S . -B $dir -DCMAKE_BUILD_TYPE=Debug -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
  -DCORVID_SANITIZE=address,undefined >/dev/null
cmake --build $dir -j"$jobs"
# This build's own generators write the data set into its own tree: it must come out byte for byte
# the same as the plain build's.
if [ -d "$build/data" ] && ! diff <(cd "$build/data" && sha256sum -- *) <(cd $dir/data && sha256sum -- *); then
  echo "the data set written by the clang-built generators differs from the plain build's"; exit 1
fi
export ASAN_OPTIONS=detect_leaks=0:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
# The peer cross-checks ran in the plain build already, and the live run there; here the code paths matter.
ctest --test-dir $dir --output-on-failure -j"$jobs" --timeout 900 -LE 'test_data|test_music|live'
out=$(mktemp -d)
CORVID_HOST="monitor=headless capture=$out/capture fps=10 noframes" ./$dir/corvid-demo >/dev/null
rm -rf "$out"
