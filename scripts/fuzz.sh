#!/usr/bin/env bash
# Builds the libFuzzer targets with clang into build-fuzz/ and runs one.
#   scripts/fuzz.sh TARGET SECONDS [OPTIONS]   e.g. scripts/fuzz.sh fuzz_bmp 600 -fork=3
#   scripts/fuzz.sh --smoke [RUNS [SECONDS]]   every target: replay its corpus, then RUNS
#       more inputs (2000); then the differential target fuzz_jpeg_threads for
#       SECONDS (180)
# A target's seed corpus is tests/fuzz/corpus/<format>/ (fuzz_bmp -> bmp);
# fuzz_jpeg_threads also takes JPEGs of many flavours made afresh into
# build-fuzz/flavours/ (tests/fuzz/jpeg_flavours.sh). Findings are written to
# build-fuzz/findings/.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
CC=clang CXX=clang++ cmake -S . -B build-fuzz -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DPICARTA_FUZZ=ON -DPICARTA_TESTS=OFF >/dev/null
cmake --build build-fuzz -j"$(nproc)" >/dev/null
mkdir -p build-fuzz/findings

export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1

corpus_of() { echo "tests/fuzz/corpus/${1#fuzz_}"; }

flavours=build-fuzz/flavours/jpeg_threads
flavours_made=false

run_target() {  # target, extra libFuzzer options...
  local target=$1; shift
  local corpus; corpus=$(corpus_of "$target")
  local work="build-fuzz/corpus/${target#fuzz_}"
  mkdir -p "$work" "$corpus"
  local seeds=("$corpus")
  if [ "$target" = fuzz_jpeg_threads ]; then
    if ! $flavours_made; then
      bash tests/fuzz/jpeg_flavours.sh "$flavours" >&2
      flavours_made=true
    fi
    seeds+=("$flavours")
  fi
  # New inputs go to the scratch corpus; the committed seeds stay as they are.
  "build-fuzz/fuzz/$target" -artifact_prefix=build-fuzz/findings/"$target"- \
    -rss_limit_mb=2048 -timeout=10 "$@" "$work" "${seeds[@]}"
}

# Runs `target` for `seconds` and says how many inputs it ran.
run_timed() {  # target, seconds, extra libFuzzer options...
  local target=$1 seconds=$2; shift 2
  local log="build-fuzz/$target.timed.log"
  echo "fuzz: $target for $seconds s"
  run_target "$target" -max_total_time="$seconds" -print_final_stats=1 "$@" >"$log" 2>&1 || {
    tail -n 100 "$log" >&2
    echo "fuzz: $target failed" >&2
    exit 1
  }
  # One process reports its count at the end; -fork reports a running total.
  local runs
  runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -n 1)
  [ -n "$runs" ] || runs=$(sed -n 's/^#\([0-9]*\):.*/\1/p' "$log" | tail -n 1)
  echo "fuzz: $target ran ${runs:-?} inputs in $seconds s, no finding"
}

if [ "${1:-}" = "--smoke" ]; then
  runs=${2:-2000}
  seconds=${3:-180}
  for exe in build-fuzz/fuzz/fuzz_*; do
    target=$(basename "$exe")
    echo "fuzz smoke: $target ($runs runs)"
    run_target "$target" -runs="$runs" -print_final_stats=0 >"build-fuzz/$target.log" 2>&1 || {
      cat "build-fuzz/$target.log" >&2
      echo "fuzz smoke: $target failed" >&2
      exit 1
    }
  done
  echo "fuzz smoke: all targets clean"
  # Our own JPEG decode against libjpeg's finds its faults only in cases
  # that 2000 inputs do not reach.
  run_timed fuzz_jpeg_threads "$seconds"
else
  target=${1:?usage: scripts/fuzz.sh TARGET SECONDS [OPTIONS] | --smoke [RUNS [SECONDS]]}
  seconds=${2:?usage: scripts/fuzz.sh TARGET SECONDS [OPTIONS]}
  run_timed "$target" "$seconds" "${@:3}"
fi
