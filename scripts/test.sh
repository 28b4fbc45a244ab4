#!/usr/bin/env bash
# Installs what is missing, builds everything into build/ and runs the whole test suite.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
jobs=$(nproc)
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build -j"$jobs"
ctest --test-dir build --output-on-failure -j"$jobs"

# Every decoder, and the whole load path, under libFuzzer with AddressSanitizer
# and UndefinedBehaviorSanitizer for a bounded number of inputs.
bash scripts/fuzz.sh --smoke 2000
