#!/usr/bin/env bash
# Each bomb file through picarta-probe under /usr/bin/time -v: refused as not
# valid, within a second (TIME_SCALE seconds in a build whose wall-clock
# bounds are scaled: tests/CMakeLists.txt), and with a peak resident size at
# most a few MiB over the probe's peak on a small valid PNG.
#   bomb_test.sh TIME_SCALE MAKE_BOMBS PROBE WORK_DIR
set -euo pipefail
time_scale=$1 make_bombs=$2 probe=$3 work=$4
# Past the baseline: the file itself (about 1 MiB for the inflating PNG) and
# the decoder's small working buffers.
allowance_kib=$((8 * 1024))

rm -rf "$work"
mkdir -p "$work"
"$make_bombs" "$work"

# Peak resident KiB and wall seconds of one probe; its output in $work/out.
# A sanitizer report (in the sanitizer build) fails the case like a crash.
measure() {  # file
    status=0
    /usr/bin/time -v -o "$work/time" "$probe" "$1" >"$work/out" 2>&1 || status=$?
    if grep -q "Sanitizer\|runtime error" "$work/out"; then
        echo "FAIL $(basename "$1"): sanitizer report"; cat "$work/out"; exit 1
    fi
    peak=$(awk -F': ' '/Maximum resident set size/ {print $2}' "$work/time")
    wall=$(awk '/Elapsed \(wall clock\)/ {print $NF}' "$work/time")
    # m:ss.ss -> seconds
    seconds=$(echo "$wall" | awk -F: '{ if (NF == 3) print $1 * 3600 + $2 * 60 + $3; else print $1 * 60 + $2 }')
}

measure "$work/baseline.png"
[ "$status" -eq 0 ] && grep -q '^valid 64x64' "$work/out" || { echo "baseline.png: $(cat "$work/out")"; exit 1; }
baseline=$peak
echo "baseline.png: peak ${baseline} KiB"

failures=0
while IFS=$'\t' read -r name _decoder what; do
    measure "$work/$name"
    result=$(head -1 "$work/out")
    over=$((peak - baseline))
    printf '%-30s %6.2f s  peak %7d KiB (+%d KiB)  %s\n' "$name" "$seconds" "$peak" "$over" "$result"
    if [[ "$result" != "not valid: "* ]] || [ "$status" -ne 1 ]; then
        echo "FAIL $name ($what): not refused"; failures=$((failures + 1))
    fi
    if awk -v s="$seconds" -v limit="$time_scale" 'BEGIN { exit !(s >= limit) }'; then
        echo "FAIL $name ($what): took ${seconds} s"; failures=$((failures + 1))
    fi
    if [ "$over" -gt "$allowance_kib" ]; then
        echo "FAIL $name ($what): ${over} KiB over the baseline"; failures=$((failures + 1))
    fi
done <"$work/cases.tsv"
[ "$failures" -eq 0 ] || exit 1
echo "all bomb files refused"
