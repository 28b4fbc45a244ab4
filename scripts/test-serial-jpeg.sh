#!/usr/bin/env bash
# Checks that our own JPEG decoder changes nothing but the time:
#
#   scripts/test-serial-jpeg.sh [BUILD_FOLDER]    (default build/, already built)
#
# builds picarta-build once more without it (PICARTA_PARALLEL_JPEG off: libjpeg
# decodes every JPEG on one thread) into build-serial/, and has both programs
# build cartridge images from the same JPEGs: hundreds of small ones of every
# flavour (progressive and sequential, every sampling, grey, restarts, cut and
# damaged copies; tests/fuzz/jpeg_flavours.sh) and large ones, progressive
# and sequential, that the threaded decoders take; fill-cropped by the
# streamed shrink and fitted by a whole-picture resample, one picture at a
# time and all cores at once. Every image must be the same, byte for byte,
# and so must the warnings printed (damaged files, files skipped).
# Ends with "serial jpeg: N images the same"; a difference ends the run with
# status 1.
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD=$(cd "${1:-build}" && pwd)
SERIAL=$PWD/build-serial

fail() { echo "serial jpeg: FAILED: $*" >&2; exit 1; }

# Both builds must be what they say, or the comparison proves nothing.
grep -q '^PICARTA_PARALLEL_JPEG:BOOL=ON$' "$BUILD/CMakeCache.txt" ||
  fail "$BUILD is not built with our own JPEG decoder"
[ -x "$BUILD/picarta-build" ] || fail "$BUILD/picarta-build is not built"
cmake -S . -B "$SERIAL" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DPICARTA_PARALLEL_JPEG=OFF \
  -DPICARTA_TESTS=OFF -DPICARTA_MODULES="imaging;catalogue;convert;cartridge;cli" \
  >"$SERIAL.log" 2>&1 || { cat "$SERIAL.log" >&2; fail "configuring $SERIAL"; }
cmake --build "$SERIAL" --target picarta-build -j"$(nproc)" >>"$SERIAL.log" 2>&1 ||
  { tail -n 30 "$SERIAL.log" >&2; fail "building $SERIAL"; }
mv "$SERIAL.log" "$SERIAL/build.log"
grep -q '^PICARTA_PARALLEL_JPEG:BOOL=OFF$' "$SERIAL/CMakeCache.txt" ||
  fail "$SERIAL is built with our own JPEG decoder"
[ ! -e "$SERIAL/imaging/jpeg_parallel" ] || fail "$SERIAL builds imaging/jpeg_parallel/"

WORK=$SERIAL/check
rm -rf "$WORK"
mkdir -p "$WORK/large"
bash tests/fuzz/jpeg_flavours.sh "$WORK/flavours" >/dev/null
(
  cd "$WORK/large"
  convert -seed 3 -size 2400x1600 plasma:fractal landscape.ppm
  cjpeg -quality 90 -sample 2x2 -progressive -outfile p420.jpg landscape.ppm
  cjpeg -quality 90 -sample 1x1 -progressive -outfile p444.jpg landscape.ppm
  cjpeg -quality 80 -sample 2x1 -progressive -optimize -restart 2 -outfile p422.jpg landscape.ppm
  cjpeg -quality 90 -grayscale -progressive -outfile pgrey.jpg landscape.ppm
  cjpeg -quality 90 -sample 2x2 -outfile s420.jpg landscape.ppm
  cjpeg -quality 95 -sample 1x1 -restart 5 -outfile s444.jpg landscape.ppm
  cjpeg -quality 90 -grayscale -outfile sgrey.jpg landscape.ppm
  # Portrait: turned before the shrink.
  jpegtran -rotate 90 -progressive -outfile p420_portrait.jpg s420.jpg
  jpegtran -rotate 270 -outfile s420_portrait.jpg s420.jpg
  rm landscape.ppm
) >"$WORK/make.log" 2>&1 || { cat "$WORK/make.log" >&2; fail "making the pictures"; }
# A viewer program opens with an ARM branch ("b 0x080000C0").
{ printf '\x2e\x00\x00\xea'; head -c 19996 /dev/urandom; } >"$WORK/viewer.bin"

# The damaged flavours that no decoder takes are left out of the list.
declare -A least=([flavours]=500 [large]=9)
images=0
for set in flavours large; do
  pictures=("$WORK/$set"/*.jpg)
  [ ${#pictures[@]} -gt 0 ] || fail "no pictures in $WORK/$set"
  for settings in "--resize fill --resample bilinear" "--resize fit --resample bicubic"; do
    for jobs in 1 "$(nproc)"; do
      name="$set, $settings, --jobs $jobs"
      for program in "$BUILD" "$SERIAL"; do
        out=$WORK/$(basename "$program")
        # shellcheck disable=SC2086  # the settings are separate words
        "$program/picarta-build" -q --jobs "$jobs" --viewer "$WORK/viewer.bin" \
          -o "$out.gba" $settings "${pictures[@]}" 2>"$out.messages" ||
          fail "$name: $program/picarta-build failed (see $out.messages)"
      done
      parallel=$WORK/$(basename "$BUILD")
      cmp -s "$parallel.gba" "$WORK/build-serial.gba" || fail "$name: the images differ"
      # The files skipped, and why, and the damaged ones are told the same
      # way too.
      diff -u "$parallel.messages" "$WORK/build-serial.messages" >&2 ||
        fail "$name: the messages differ"
      # The picture count, word 1023 of the table at 0x8000.
      count=$(od -An -tu4 -j $((0x8000 + 4 * 1023)) -N4 "$WORK/build-serial.gba" | tr -d ' ')
      [ "$count" -ge "${least[$set]}" ] || fail "$name: only $count pictures in the image"
      images=$((images + 1))
    done
  done
done
echo "serial jpeg: $images images the same"
