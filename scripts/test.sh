#!/usr/bin/env bash
# Installs what is missing, builds everything into build/ and runs the whole test suite.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
jobs=$(nproc)
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build -j"$jobs"
ctest --test-dir build --output-on-failure -j"$jobs" | tee build/ctest.log

# The unit tests a second time with AddressSanitizer, UndefinedBehaviorSanitizer
# and leak checking (gcc, build-asan/); any report fails its test. The desktop
# program (ui, app) stays out: GTK and GLib keep allocations until the process
# ends, which the leak checker reports, none of them ours. The -march=native
# comparison builds a third tree and says nothing more under the sanitizers.
cmake -S . -B build-asan -DCMAKE_BUILD_TYPE=RelWithDebInfo -DPICARTA_SANITIZE=ON \
  -DPICARTA_MODULES="imaging;catalogue;convert;cartridge;viewer;cli" >/dev/null
cmake --build build-asan -j"$jobs"
ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 \
UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
  ctest --test-dir build-asan --output-on-failure -j"$jobs" -E '^imaging_native_build' \
  | tee build-asan/ctest.log

# Every decoder, and the whole load path, under libFuzzer with AddressSanitizer
# and UndefinedBehaviorSanitizer for a bounded number of inputs.
bash scripts/fuzz.sh --smoke 2000

# One closing line for the whole run (both test runs and the fuzz targets).
tests=$(cat build/ctest.log build-asan/ctest.log | sed -n 's/.*tests failed out of \([0-9]*\).*/\1/p' \
  | awk '{ n += $1 } END { print n + 0 }')
targets=$(ls build-fuzz/fuzz | wc -l)
echo "picarta: $((tests + targets)) passed, 0 failed"
