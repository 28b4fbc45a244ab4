#!/usr/bin/env bash
# Checks the Debian package as a user gets it:
#
#   scripts/test-package.sh [BUILD_FOLDER]     (default build/, already built)
#
# makes picarta_VERSION_ARCH.deb there with cpack, checks its control fields
# and its dependencies against the libraries the programs link, unpacks it
# into a throw-away root with dpkg -x, and runs the unpacked picarta-build on
# pictures: its image must be the build tree's, byte for byte, made with the
# unpacked main.bin, from wherever the root lies. Ends with the line
# "package: N checks passed"; any failed check ends the run with status 1.
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD=$(cd "${1:-build}" && pwd)

checks=0
fail() { echo "package: FAILED: $*" >&2; exit 1; }
pass() { checks=$((checks + 1)); }

version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$BUILD/CMakeCache.txt")
[ -n "$version" ] || fail "no project version in $BUILD/CMakeCache.txt"
arch=$(dpkg --print-architecture)
deb=$BUILD/picarta_${version}_${arch}.deb
rm -f "$deb"
(cd "$BUILD" && cpack -G DEB) >"$BUILD/cpack.log" 2>&1 ||
  { cat "$BUILD/cpack.log" >&2; fail "cpack -G DEB"; }
[ -f "$deb" ] || fail "cpack made no $(basename "$deb") (see $BUILD/cpack.log)"
pass

# --- control fields ----------------------------------------------------------
field() { dpkg-deb -f "$deb" "$1"; }
[ "$(field Package)" = picarta ] || fail "Package is '$(field Package)'"
[ "$(field Version)" = "$version" ] || fail "Version is '$(field Version)', not $version"
[ "$(field Architecture)" = "$arch" ] || fail "Architecture is '$(field Architecture)'"
pass

# Every library a program links must come with a package named in Depends.
# dpkg knows a library by the path its package installed, which on a merged
# /usr may be either spelling of it.
owner_of() {
  local path=$1 real candidate
  real=$(readlink -f "$path")
  for candidate in "$path" "$real" "${real#/usr}" "/usr${path}"; do
    dpkg-query -S "$candidate" 2>/dev/null | head -n 1 | cut -d: -f1 && return 0
  done
  return 1
}
depends=$(field Depends)
for program in picarta picarta-build; do
  [ -x "$BUILD/$program" ] || continue
  while read -r library; do
    path=$(ldd "$BUILD/$program" | awk -v lib="$library" '$1 == lib { print $3 }')
    [ -n "$path" ] || fail "$program: $library not found by ldd"
    package=$(owner_of "$path") || fail "$program: no package owns $path"
    [[ ", $depends," == *", $package "* || ", $depends," == *", $package,"* ]] ||
      fail "$program links $library of $package, which Depends does not name: $depends"
  done < <(objdump -p "$BUILD/$program" | awk '$1 == "NEEDED" { print $2 }')
done
# The fonts metafiles' text is drawn in are data, not a linked library.
[[ ", $depends," == *", fonts-liberation2,"* || ", $depends," == *", fonts-liberation2 "* ]] ||
  fail "Depends does not name fonts-liberation2: $depends"
pass

# --- the unpacked package ------------------------------------------------------
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
root=$work/root
dpkg -x "$deb" "$root"
for file in usr/bin/picarta usr/bin/picarta-build usr/share/picarta/main.bin \
            usr/share/doc/picarta/copyright usr/share/man/man1/picarta.1.gz \
            usr/share/man/man1/picarta-build.1.gz \
            usr/share/bash-completion/completions/picarta-build \
            usr/share/applications/picarta.desktop \
            usr/share/metainfo/io.github.picarta.picarta.metainfo.xml \
            usr/share/icons/hicolor/48x48/apps/picarta.png; do
  [ -s "$root/$file" ] || fail "the package has no $file"
done
# The viewer is data, installed once: nothing beside the programs.
[ ! -e "$root/usr/bin/main.bin" ] || fail "main.bin is in usr/bin too"
cmp -s "$root/usr/share/doc/picarta/copyright" LICENSE || fail "copyright is not LICENSE"
grep -qx 'Exec=picarta %F' "$root/usr/share/applications/picarta.desktop" ||
  fail "the desktop entry does not hand its files to picarta"
for page in picarta picarta-build; do
  warnings=$(zcat "$root/usr/share/man/man1/$page.1.gz" | LC_ALL=C.UTF-8 groff -man -ww -z 2>&1)
  [ -z "$warnings" ] || fail "$page.1: $warnings"
  zcat "$root/usr/share/man/man1/$page.1.gz" | grep -q "^$page \\\\- " ||
    fail "$page.1 has no NAME line for $page"
done
pass

# Both programs answer --version without a display, with the package's version.
for program in picarta picarta-build; do
  said=$(env -u DISPLAY -u WAYLAND_DISPLAY "$root/usr/bin/$program" --version) ||
    fail "$program --version failed"
  [ "$said" = "$program $version" ] || fail "$program --version says '$said'"
done
pass

# --- a build with the unpacked programs ------------------------------------------
pictures=$work/pictures
mkdir -p "$pictures"
(
  cd "$pictures"
  convert -seed 7 -size 320x200 plasma:fractal photo.png     # converted
  convert -seed 8 -size 240x160 plasma:fractal -quality 90 fits.jpg   # copied as it is
) >"$work/convert.log" 2>&1 || { cat "$work/convert.log" >&2; fail "making the pictures"; }
build_with() {  # program, image name
  (cd "$pictures" && "$1" -q -o "$2" --resize fit photo.png fits.jpg)
}
build_with "$BUILD/picarta-build" tree.gba || fail "the build tree's picarta-build failed"
build_with "$root/usr/bin/picarta-build" unpacked.gba || fail "the unpacked picarta-build failed"
cmp -s "$pictures/tree.gba" "$pictures/unpacked.gba" ||
  fail "the unpacked picarta-build made another image than the build tree's"
image=$pictures/unpacked.gba
viewer=$root/usr/share/picarta/main.bin
cmp -s -n "$(stat -c %s "$viewer")" "$viewer" "$image" ||
  fail "the image does not start with the unpacked main.bin"
word() { od -An -tu4 --endian=little -j "$1" -N 4 "$image" | tr -d ' '; }
[ "$(word $((0x8000 + 4092)))" = 2 ] || fail "the image's table counts $(word $((0x8000 + 4092))) pictures"
first=$(word $((0x8000))) second=$(word $((0x8004)))
[ "$first" = 4096 ] || fail "the first stream starts at $first"
# The converted picture is a JPEG of the screen's size.
dd if="$image" bs=1 skip=$((0x8000 + first)) count=$((second - first)) status=none \
  >"$work/first.jpg"
djpeg -pnm "$work/first.jpg" >"$work/first.ppm" 2>/dev/null || fail "the first stream is no JPEG"
[ "$(head -n 2 "$work/first.ppm" | tr '\n' ' ')" = "P6 240 160 " ] ||
  fail "the first stream is not a 240 x 160 picture"
dd if="$image" bs=1 skip=$((0x8000 + second)) status=none | cmp -s - "$pictures/fits.jpg" ||
  fail "the JPEG that fits the screen was not copied unchanged"
pass

# From any prefix: the same root moved elsewhere still finds its main.bin,
# and without it the build fails, naming the place beside the program.
mv "$root" "$work/elsewhere"
root=$work/elsewhere
build_with "$root/usr/bin/picarta-build" moved.gba || fail "the moved picarta-build failed"
cmp -s "$pictures/tree.gba" "$pictures/moved.gba" || fail "the moved picarta-build's image differs"
rm "$root/usr/share/picarta/main.bin"
if message=$(build_with "$root/usr/bin/picarta-build" none.gba 2>&1); then
  fail "picarta-build built without a viewer program"
fi
[[ $message == *"$root/usr/bin/main.bin not found!"* ]] ||
  fail "without main.bin picarta-build said: $message"
[ ! -e "$pictures/none.gba" ] || fail "an image was written without a viewer program"
pass

echo "package: $(basename "$deb"): $checks checks passed"
