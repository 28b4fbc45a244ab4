#!/usr/bin/env bash
# Installs what is missing, builds everything into build/ and runs the whole test suite.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
jobs=$(nproc)

# The tests of one ctest run that passed, from its log; the run must have
# found tests and run every one of them (a test skipped is not counted, and
# its name is shown).
passed_in() {
  local log=$1 passed total skipped
  passed=$(grep -cE '^ *[0-9]+/[0-9]+ Test +#[0-9]+: .* Passed +[0-9.]+ sec$' "$log" || true)
  total=$(sed -n 's/.*tests failed out of \([0-9]*\).*/\1/p' "$log")
  skipped=$(grep -E '^ *[0-9]+/[0-9]+ Test +#[0-9]+: .*\*\*\*Skipped' "$log" | sed 's/.*: \([^ ]*\) .*/\1/' || true)
  if [ -z "$total" ] || [ "$passed" -eq 0 ]; then
    echo "picarta: no tests passed in $log" >&2
    return 1
  fi
  if [ -n "$skipped" ]; then
    echo "picarta: skipped in $log (not counted): $(echo $skipped)" >&2
  fi
  echo "$passed"
}

# Configured with the tests every time: a tree configured without them
# (scripts/run.sh) would otherwise run nothing.
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo -DPICARTA_TESTS=ON >/dev/null
cmake --build build -j"$jobs"
ctest --test-dir build --output-on-failure --no-tests=error -j"$jobs" | tee build/ctest.log
main_tests=$(passed_in build/ctest.log)

# The Debian package, unpacked and used (scripts/test-package.sh).
bash scripts/test-package.sh build | tee build/package.log
package_checks=$(sed -n 's/^package: .*: \([0-9]*\) checks passed$/\1/p' build/package.log)
[ -n "$package_checks" ] || { echo "picarta: the package checks did not finish" >&2; exit 1; }

# The program once more without our own JPEG decoder (build-serial/, only
# picarta-build): the same images and messages, byte for byte
# (scripts/test-serial-jpeg.sh).
bash scripts/test-serial-jpeg.sh build | tee build/serial-jpeg.log
serial_images=$(sed -n 's/^serial jpeg: \([0-9]*\) images the same$/\1/p' build/serial-jpeg.log)
[ -n "$serial_images" ] || { echo "picarta: the serial JPEG check did not finish" >&2; exit 1; }

# The unit tests a second time with AddressSanitizer, UndefinedBehaviorSanitizer
# and leak checking (gcc, build-asan/); any report fails its test. The desktop
# program (ui, app) stays out: GTK and GLib keep allocations until the process
# ends, which the leak checker reports, none of them ours. The -march=native
# comparison builds a third tree and says nothing more under the sanitizers.
cmake -S . -B build-asan -DCMAKE_BUILD_TYPE=RelWithDebInfo -DPICARTA_SANITIZE=ON \
  -DPICARTA_TESTS=ON -DPICARTA_MODULES="imaging;catalogue;convert;cartridge;viewer;cli" >/dev/null
cmake --build build-asan -j"$jobs"
ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 \
UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
  ctest --test-dir build-asan --output-on-failure --no-tests=error -j"$jobs" \
  -E '^imaging_native_build' | tee build-asan/ctest.log
asan_tests=$(passed_in build-asan/ctest.log)

# Every decoder, and the whole load path, under libFuzzer with AddressSanitizer
# and UndefinedBehaviorSanitizer for a bounded number of inputs; fuzz.sh names
# each target as it starts it and stops at the first that fails.
mkdir -p build-fuzz
bash scripts/fuzz.sh --smoke 2000 | tee build-fuzz/smoke.log
fuzz_targets=$(grep -cE '^fuzz smoke: fuzz_[A-Za-z0-9_]+ ' build-fuzz/smoke.log || true)
if [ "$fuzz_targets" -eq 0 ] || ! grep -q '^fuzz smoke: all targets clean$' build-fuzz/smoke.log; then
  echo "picarta: the fuzz targets did not all run" >&2
  exit 1
fi

# One closing line for what ran: both test runs, the package checks, the
# images of the serial JPEG build and the fuzz targets. Any failure has
# ended the script before this line.
echo "picarta: $((main_tests + package_checks + serial_images + asan_tests + fuzz_targets)) passed, 0 failed"
