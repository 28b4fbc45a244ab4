#!/usr/bin/env bash
# Installs the peers bench/build_batch compares against that the project
# itself does not need: vipsthumbnail (libvips-tools) and Pillow for the
# system Python (python3-pil). ImageMagick and djpeg come with
# scripts/install-deps.sh. Quiet when everything is present.
set -euo pipefail

PACKAGES=(libvips-tools python3-pil imagemagick libjpeg-turbo-progs)

missing=()
for p in "${PACKAGES[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done
[ ${#missing[@]} -eq 0 ] && exit 0

SUDO=()
[ "$(id -u)" -ne 0 ] && SUDO=(sudo)
"${SUDO[@]}" apt-get install -y -q --no-install-recommends "${missing[@]}"
