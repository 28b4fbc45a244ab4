#!/usr/bin/env bash
# Eight small PNG files that each decode to a 300 MB picture, through
# picarta-build at --jobs 8 under /usr/bin/time -v: the probe alone (--list,
# which takes each picture's rows as they are decoded) and a build that
# converts each picture whole (point resampling, a quarter turn), where the
# eight at once would hold 4.8 GB. Both must succeed with a peak resident
# size within the batch's memory budget (1 GiB) and a small margin. In the sanitizer build the shadow memory adds an
# eighth, and freed memory is kept out of the quarantine.
#   batch_budget_test.sh MAKE_BOMBS PICARTA_BUILD WORK_DIR SANITIZED(ON/OFF)
set -euo pipefail
make_bombs=$1 picarta_build=$2 work=$3 sanitized=$4
budget_kib=$((1024 * 1024))
allowed_kib=$((budget_kib + 64 * 1024))
if [ "$sanitized" = "ON" ]; then
    allowed_kib=$((budget_kib + budget_kib / 8 + 64 * 1024))
    export ASAN_OPTIONS="${ASAN_OPTIONS:-abort_on_error=1}:quarantine_size_mb=1:thread_local_quarantine_size_kb=64"
fi

rm -rf "$work"
mkdir -p "$work"
"$make_bombs" --large 8 "$work"
files=("$work"/large-*.png)

failures=0
run() {  # what, then picarta-build's arguments
    local what=$1
    shift
    if ! /usr/bin/time -v -o "$work/time" "$picarta_build" "$@" >"$work/out" 2>&1; then
        echo "FAIL $what: picarta-build failed:"; cat "$work/out"; failures=$((failures + 1)); return
    fi
    if grep -q "Sanitizer\|runtime error" "$work/out"; then
        echo "FAIL $what: sanitizer report"; cat "$work/out"; failures=$((failures + 1)); return
    fi
    local peak wall
    peak=$(awk -F': ' '/Maximum resident set size/ {print $2}' "$work/time")
    wall=$(awk '/Elapsed \(wall clock\)/ {print $NF}' "$work/time")
    echo "$what: peak ${peak} KiB (allowed ${allowed_kib} KiB), ${wall} wall"
    if [ "$peak" -gt "$allowed_kib" ]; then
        echo "FAIL $what: the pictures in work held more than the budget"; failures=$((failures + 1))
    fi
}

run "--list of 8 at --jobs 8" --list --jobs 8 "${files[@]}"
rows=$(grep -c $'\t5461\t18304\tpng\t' "$work/out" || true)
if [ "$rows" -ne 8 ]; then
    echo "FAIL --list: $rows rows of 8:"; cat "$work/out"; failures=$((failures + 1))
fi
run "build of 8 at --jobs 8" -q --jobs 8 --resample point --viewer "$work/main.bin" \
    -o "$work/show.gba" "${files[@]}"
[ -s "$work/show.gba" ] || { echo "FAIL build: no image"; failures=$((failures + 1)); }
[ "$failures" -eq 0 ] || exit 1
rm -rf "$work"
