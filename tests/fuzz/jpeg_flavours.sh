#!/usr/bin/env bash
# Writes JPEGs of many flavours into FOLDER (emptied first), made afresh with
# cjpeg and jpegtran, as seeds for fuzz_jpeg_threads:
#   tests/fuzz/jpeg_flavours.sh FOLDER
# Pictures from 1 x 1 to 255 x 130, narrow and short ones among them, each
# in 4:2:0, 4:2:2, 4:4:0, 4:4:4 and odd samplings, in grey, stored as RGB,
# with restart intervals, with optimised and arithmetic coding, with
# libjpeg's own progression and the scan scripts below, sequential ones made
# progressive (and turned and cropped) by jpegtran; then cut and damaged
# copies of some of them.
set -euo pipefail
out=${1:?usage: jpeg_flavours.sh FOLDER}
rm -rf "$out"
mkdir -p "$out"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# Shading, hard edges and a little grain, as plain-text PPM.
picture() {  # width height file
  awk -v w="$1" -v h="$2" 'BEGIN {
    print "P3"; print w, h; print 255
    n = 12345
    for (y = 0; y < h; y++) {
      line = ""
      for (x = 0; x < w; x++)
        for (k = 0; k < 3; k++) {
          n = (n * 1103 + 12345) % 65536
          edge = (int(x / 7) + int(y / 5) + k) % 3 == 0 ? 90 : 0
          line = line " " ((x * (3 + k) + y * 2) % 150 + edge + int(n / 4096))
        }
      print line
    }
  }' >"$3"
}

# Scan scripts (cjpeg and jpegtran -scans): every coefficient brought to
# full precision, in ways libjpeg's own progression does not take.
cat >"$work/spectral.txt" <<'EOF'
0,1,2: 0-0, 0, 0;
0: 1-5, 0, 0;
0: 6-63, 0, 0;
1: 1-63, 0, 0;
2: 1-63, 0, 0;
EOF
cat >"$work/deep.txt" <<'EOF'
0: 0-0, 0, 2;
1,2: 0-0, 0, 0;
0: 0-0, 2, 1;
0: 1-63, 0, 3;
2: 1-63, 0, 1;
1: 1-63, 0, 0;
0: 1-63, 3, 2;
0: 1-63, 2, 1;
0: 0-0, 1, 0;
0: 1-63, 1, 0;
2: 1-63, 1, 0;
EOF
cat >"$work/apart.txt" <<'EOF'
0,1,2: 0-0, 0, 1;
0: 1-5, 0, 2;
0: 6-63, 0, 2;
2: 1-63, 0, 1;
0: 6-63, 2, 1;
0: 1-5, 2, 1;
1: 1-63, 0, 0;
0: 1-5, 1, 0;
0: 6-63, 1, 0;
2: 1-63, 1, 0;
0,1,2: 0-0, 1, 0;
EOF
# The luma's AC never refined: libjpeg smooths such a picture.
cat >"$work/unrefined.txt" <<'EOF'
0,1,2: 0-0, 0, 0;
0: 1-63, 0, 1;
1: 1-63, 0, 0;
2: 1-63, 0, 0;
EOF
cat >"$work/grey.txt" <<'EOF'
0: 0-0, 0, 1;
0: 1-9, 0, 0;
0: 10-63, 0, 1;
0: 0-0, 1, 0;
0: 10-63, 1, 0;
EOF

flavours=(
  "p420:-progressive -sample 2x2"
  "p422:-progressive -sample 2x1"
  "p440:-progressive -sample 1x2"
  "p444:-progressive -sample 1x1"
  "p411:-progressive -sample 4x1"
  "p_chroma_larger:-progressive -sample 1x1,2x2,1x1"
  "p_3x2:-progressive -sample 3x2"
  "grey:-progressive -grayscale"
  "grey_script:-grayscale -scans $work/grey.txt"
  "restart_1_block:-progressive -restart 1B"
  "restart_3_blocks:-progressive -sample 2x1 -restart 3B"
  "restart_1_row:-progressive -sample 1x1 -restart 1"
  "optimised_q30:-progressive -optimize -quality 30"
  "q100:-progressive -quality 100 -sample 1x1"
  "q5:-progressive -quality 5"
  "arithmetic:-progressive -arithmetic"
  "spectral:-scans $work/spectral.txt"
  "deep:-scans $work/deep.txt"
  "apart_restarts:-scans $work/apart.txt -restart 2B"
  "apart_422:-scans $work/apart.txt -sample 2x1"
  "unrefined:-scans $work/unrefined.txt"
  "rgb:-progressive -rgb"
)
sizes="1x1 2x9 3x40 4x33 5x17 6x3 16x16 17x9 33x47 64x48 100x75 8x130 255x7"

for size in $sizes; do
  picture "${size%x*}" "${size#*x}" "$work/$size.ppm"
  for flavour in "${flavours[@]}"; do
    # shellcheck disable=SC2086  # the options are words
    cjpeg ${flavour#*:} "$work/$size.ppm" >"$out/${size}_${flavour%%:*}.jpg"
  done
  baseline="$work/${size}_baseline.jpg"
  cjpeg -sample 2x2 "$work/$size.ppm" >"$baseline"
  jpegtran -progressive "$baseline" >"$out/${size}_jpegtran.jpg"
  jpegtran -scans "$work/deep.txt" "$baseline" >"$out/${size}_jpegtran_deep.jpg"
  jpegtran -progressive -restart 1 "$baseline" >"$out/${size}_jpegtran_restarts.jpg"
  jpegtran -progressive -rotate 90 "$baseline" >"$out/${size}_jpegtran_turned.jpg"
done
# Cut to one row of blocks and one column, and to narrow and odd corners
# (the corners lie on whole MCUs, so the sizes are as given).
for crop in 8x48+0+0 64x8+0+0 3x48+16+0 4x32+32+16 5x5+16+16; do
  jpegtran -progressive -crop "$crop" "$work/64x48_baseline.jpg" >"$out/crop_${crop%%+*}.jpg"
done

# Cut and damaged copies of some of them: cut short (with and without an end
# marker), bytes overwritten in the scan data, bytes put in before a marker
# and at the end of a scan's data, a JFIF marker of an unknown revision.
damaged=0
for source in "$out"/33x47_*.jpg "$out"/17x9_p4*.jpg "$out"/4x33_p420.jpg "$out"/100x75_deep.jpg; do
  name=$(basename "$source" .jpg)
  size=$(stat -c %s "$source")
  for eighth in 3 5 7; do
    head -c $((size * eighth / 8)) "$source" >"$out/${name}_cut$eighth.jpg"
    { head -c $((size * eighth / 8)) "$source"; printf '\xff\xd9'; } >"$out/${name}_cut${eighth}_ended.jpg"
  done
  for eighth in 4 6; do
    cp "$source" "$out/${name}_overwritten$eighth.jpg"
    printf '\x5a\xa5\x00\x33' |
      dd of="$out/${name}_overwritten$eighth.jpg" bs=1 seek=$((size * eighth / 8)) conv=notrunc status=none
  done
  # Before the second scan's marker: extra bytes libjpeg warns of and skips.
  second=$(LC_ALL=C grep -obUaP '\xff\xda' "$source" | sed -n 2p | cut -d: -f1)
  if [ -n "$second" ]; then
    { head -c "$second" "$source"; printf '\x11\x22\x33\x44\x55\x66\x77'; tail -c +$((second + 1)) "$source"; } \
      >"$out/${name}_extra_bytes.jpg"
  fi
  # At the end of the first scan's data (the marker after it), where the
  # scan's decode leaves them unread.
  first=$(LC_ALL=C grep -obUaP '\xff\xda' "$source" | sed -n 1p | cut -d: -f1)
  after=$(LC_ALL=C grep -obUaP '\xff[\xc4\xda\xd9]' "$source" | cut -d: -f1 |
    awk -v scan="$first" '$1 > scan { print; exit }')
  if [ -n "$after" ]; then
    { head -c "$after" "$source"; printf '\x11\x22\x33\x44\x55\x66\x77\x11\x22\x33\x44\x55\x66\x77';
      tail -c +$((after + 1)) "$source"; } >"$out/${name}_stray_after_scan.jpg"
  fi
  # cjpeg writes its JFIF marker first: revision 1.01 made 2.01.
  if [ "$(head -c 10 "$source" | tail -c 4)" = JFIF ]; then
    cp "$source" "$out/${name}_jfif_revision.jpg"
    printf '\x02' | dd of="$out/${name}_jfif_revision.jpg" bs=1 seek=11 conv=notrunc status=none
  fi
  damaged=$((damaged + 1))
done
echo "jpeg flavours: $(ls "$out" | wc -l) files in $out ($damaged damaged in several ways)"
