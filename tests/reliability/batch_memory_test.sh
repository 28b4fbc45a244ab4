#!/usr/bin/env bash
# 100 and then 999 small pictures through picarta-build under /usr/bin/time -v.
# Both builds must succeed with nothing reported by the leak checker (in the
# sanitizer build), and the peak resident size may grow with the number of
# pictures by at most a few MiB plus the converted JPEG streams: the command
# line keeps each row's stream in memory until the image is written (about
# 1 KiB to 100 KiB a picture), but never a decoded picture (230 KiB each
# here) past its conversion. Two workers, as on a 2-core machine, so that the
# figure does not depend on the machine. In the sanitizer build freed memory
# would sit in a 256 MiB quarantine and look like growth, so the quarantine
# is made small there.
#   batch_memory_test.sh MAKE_BATCH PICARTA_BUILD WORK_DIR SANITIZED(ON/OFF)
set -euo pipefail
make_batch=$1 picarta_build=$2 work=$3 sanitized=$4
allowance_kib=$((4 * 1024))
if [ "$sanitized" = "ON" ]; then
    export ASAN_OPTIONS="${ASAN_OPTIONS:-abort_on_error=1}:detect_leaks=1:quarantine_size_mb=1:thread_local_quarantine_size_kb=64"
fi

rm -rf "$work"
mkdir -p "$work/pictures"
"$make_batch" "$work/pictures" 999

# Peak resident KiB of one build of the first $1 pictures.
build() {  # count
    local files=()
    mapfile -t files < <(ls "$work/pictures"/p*.* | head -n "$1")
    if ! /usr/bin/time -v -o "$work/time-$1" "$picarta_build" -q --jobs 2 --viewer "$work/pictures/main.bin" \
        -o "$work/show-$1.gba" "${files[@]}" >"$work/out-$1" 2>&1; then
        echo "build of $1 pictures failed:"; cat "$work/out-$1"; exit 1
    fi
    if grep -q "Sanitizer\|runtime error" "$work/out-$1"; then
        echo "build of $1 pictures: sanitizer report"; cat "$work/out-$1"; exit 1
    fi
    peak=$(awk -F': ' '/Maximum resident set size/ {print $2}' "$work/time-$1")
    wall=$(awk '/Elapsed \(wall clock\)/ {print $NF}' "$work/time-$1")
    image=$(stat -c %s "$work/show-$1.gba")
    echo "$1 pictures: peak ${peak} KiB, ${wall} wall, image ${image} bytes"
}

build 100
peak100=$peak image100=$image
build 999
peak999=$peak image999=$image
growth=$((peak999 - peak100))
# The streams' bytes, counted twice for the slack of their growing buffers.
allowed=$((allowance_kib + 2 * (image999 - image100) / 1024))
echo "growth from 100 to 999 pictures: ${growth} KiB (allowed ${allowed} KiB)"
if [ "$growth" -gt "$allowed" ]; then
    echo "FAIL: peak memory grows with the number of pictures"; exit 1
fi
rm -rf "$work"
