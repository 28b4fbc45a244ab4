#!/usr/bin/env bash
# 100 and then 999 small pictures through picarta-build under /usr/bin/time -v.
# Both builds must succeed with nothing reported by the leak checker (in the
# sanitizer build), and the peak resident size of the 999 may exceed that of
# the 100 by at most a fixed margin: 2 MiB, 8 MiB in the sanitizer build. What
# grows with the rows is their list entries and file names (under 1 KiB a
# row; the sanitizer's allocator, with two workers, makes that up to 7 KiB),
# never a decoded picture (230 KiB each here) or a converted JPEG stream
# (about 20 KiB each at quality 99, 9 MiB for the 899 more pictures), which
# wait on disk between the probe and the build. Two workers, as on a 2-core machine, so that the
# figure does not depend on the machine. In the sanitizer build freed memory
# would sit in a 256 MiB quarantine and look like growth, so the quarantine
# is made small there.
#   batch_memory_test.sh MAKE_BATCH PICARTA_BUILD WORK_DIR SANITIZED(ON/OFF)
set -euo pipefail
make_batch=$1 picarta_build=$2 work=$3 sanitized=$4
allowed_kib=$((2 * 1024))
if [ "$sanitized" = "ON" ]; then
    allowed_kib=$((8 * 1024))
    export ASAN_OPTIONS="${ASAN_OPTIONS:-abort_on_error=1}:detect_leaks=1:quarantine_size_mb=1:thread_local_quarantine_size_kb=64"
fi

rm -rf "$work"
mkdir -p "$work/pictures"
"$make_batch" "$work/pictures" 999

# Peak resident KiB of one build of the first $1 pictures.
build() {  # count
    local files=()
    mapfile -t files < <(ls "$work/pictures"/p*.* | head -n "$1")
    if ! /usr/bin/time -v -o "$work/time-$1" "$picarta_build" -q --jobs 2 --quality 99 --viewer "$work/pictures/main.bin" \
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
echo "growth from 100 to 999 pictures: ${growth} KiB (allowed ${allowed_kib} KiB;" \
    "the images differ by $(((image999 - image100) / 1024)) KiB)"
if [ "$growth" -gt "$allowed_kib" ]; then
    echo "FAIL: peak memory grows with the number of pictures"; exit 1
fi
# Nothing of the builds' own is left beside the images.
left=$(find "$work" -maxdepth 1 -name '_*' | wc -l)
if [ "$left" -ne 0 ]; then
    echo "FAIL: temporary files left behind:"; ls -a "$work"; exit 1
fi
rm -rf "$work"
