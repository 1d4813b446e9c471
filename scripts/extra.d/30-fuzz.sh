#!/usr/bin/env bash
# Every loader's libFuzzer target for a bounded time from the generators' seed corpus. A crash fails
# the run; crashing inputs are kept in fuzz/regressions/<target>/ and replayed first on every run.
set -euo pipefail
jobs=$(nproc)
build=${1:-build}
seconds=${CORVID_FUZZ_SECONDS:-20}
dir=build-fuzz
cmake -S . -B $dir -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
  -DCORVID_FUZZ=ON -DCORVID_TESTS=OFF -DCORVID_DATA_DIR="$PWD/$dir/data" >/dev/null
cmake --build $dir -j"$jobs"
corpus=$dir/corpus
rm -rf "$corpus" && mkdir -p "$corpus"
"$build"/tools/datagen/datagen --corpus "$corpus"
mkdir -p "$corpus/it" && "$build"/tools/musicgen/musicgen --corpus "$corpus/it"
declare -A seeds=([fuzz_tga]=tga [fuzz_pcx]=pcx [fuzz_jpeg]=jpg [fuzz_palette]=pal [fuzz_3ds]=3ds
                  [fuzz_tracks]=vuc [fuzz_module]=it)
export ASAN_OPTIONS=detect_leaks=0 UBSAN_OPTIONS=halt_on_error=1
status=0
# One target: its kept regressions, then the bounded run; what it reports goes to $dir/NAME.out.
fuzz_one() {
  local bin=$1 name regress work seed status=0
  name=$(basename "$bin")
  regress=fuzz/regressions/$name
  if [ -d "$regress" ] && [ -n "$(ls -A "$regress")" ]; then
    "$bin" "$regress"/* >/dev/null 2>&1 || { echo "$name: a kept regression input fails"; status=1; }
  fi
  work=$(mktemp -d)
  seed=$corpus/${seeds[$name]:-none}
  [ -d "$seed" ] && cp -r "$seed"/. "$work"/
  mkdir -p "$regress.new"
  if ! "$bin" -max_total_time="$seconds" -artifact_prefix="$regress.new/" -print_final_stats=1 "$work" \
       >"$dir/$name.log" 2>&1; then
    echo "$name: crash; input kept in $regress/"; tail -30 "$dir/$name.log"
    mkdir -p "$regress" && mv "$regress.new"/* "$regress"/ 2>/dev/null || true
    status=1
  fi
  rmdir "$regress.new" 2>/dev/null || true
  echo "$name: $(grep -o 'stat::number_of_executed_units: [0-9]*' "$dir/$name.log" | awk '{print $2}') runs"
  rm -rf "$work"
  return $status
}

# The targets run side by side, one a processor, each for its whole time.
names=()
for bin in $dir/fuzz/fuzz_*; do
  while [ "$(jobs -rp | wc -l)" -ge "$jobs" ]; do wait -n || true; done
  name=$(basename "$bin")
  names+=("$name")
  { fuzz_one "$bin" >"$dir/$name.out" 2>&1 && echo 0 >"$dir/$name.status" || echo 1 >"$dir/$name.status"; } &
done
wait
for name in "${names[@]}"; do
  cat "$dir/$name.out"
  [ "$(cat "$dir/$name.status")" = 0 ] || status=1
done
exit $status
