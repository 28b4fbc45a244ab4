#!/usr/bin/env bash
# Installs the Debian packages Picarta needs that are not there yet, and the
# packages named as arguments (tools only some scripts need).
# Quiet when everything is present; uses sudo when not run as root.
set -euo pipefail

PACKAGES=(
  # build and test tools
  cmake g++ make pkg-config libgtest-dev libgmock-dev
  # picture formats
  libjpeg-dev libpng-dev zlib1g-dev libtiff-dev libgif-dev libwmf-dev
  # metafile text: FreeType and the Liberation fonts (Arial, Times New Roman and
  # Courier New metrics)
  libfreetype-dev fonts-liberation2
  # desktop program and its tests
  libwxgtk3.2-dev xvfb xauth
  # the window tests read the display back through Xlib
  libx11-dev
  # handheld viewer and its emulator harness
  gcc-arm-none-eabi libnewlib-arm-none-eabi binutils-arm-none-eabi libmgba-dev
  # independent decoders and encoders the tests compare against
  libjpeg-turbo-progs imagemagick libtiff-tools giflib-tools
  # sanitizer and fuzzing builds; /usr/bin/time measures peak memory in tests
  clang libclang-rt-14-dev time
  # man pages, the Debian package and the checkers of the desktop entry
  help2man dpkg-dev appstream desktop-file-utils shared-mime-info groff-base
)

PACKAGES+=("$@")

missing=()
for p in "${PACKAGES[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done
[ ${#missing[@]} -eq 0 ] && exit 0

SUDO=()
[ "$(id -u)" -ne 0 ] && SUDO=(sudo)
echo "Installing: ${missing[*]}" >&2
export DEBIAN_FRONTEND=noninteractive
"${SUDO[@]}" apt-get update -qq >/dev/null
"${SUDO[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
