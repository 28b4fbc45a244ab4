#!/usr/bin/env bash
# Builds the libFuzzer targets with clang into build-fuzz/ and runs one.
#   scripts/fuzz.sh TARGET SECONDS     e.g. scripts/fuzz.sh fuzz_bmp 600
#   scripts/fuzz.sh --smoke [RUNS]     every target: replay its corpus, then RUNS more inputs
# A target's seed corpus is tests/fuzz/corpus/<format>/ (fuzz_bmp -> bmp); findings
# are written to build-fuzz/findings/.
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

run_target() {  # target, extra libFuzzer options...
  local target=$1; shift
  local corpus; corpus=$(corpus_of "$target")
  local work="build-fuzz/corpus/${target#fuzz_}"
  mkdir -p "$work" "$corpus"
  # New inputs go to the scratch corpus; the committed seeds stay as they are.
  "build-fuzz/fuzz/$target" -artifact_prefix=build-fuzz/findings/"$target"- \
    -rss_limit_mb=2048 -timeout=10 "$@" "$work" "$corpus"
}

if [ "${1:-}" = "--smoke" ]; then
  runs=${2:-2000}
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
else
  target=${1:?usage: scripts/fuzz.sh TARGET SECONDS | --smoke [RUNS]}
  seconds=${2:?usage: scripts/fuzz.sh TARGET SECONDS}
  run_target "$target" -max_total_time="$seconds" -print_final_stats=1
fi
