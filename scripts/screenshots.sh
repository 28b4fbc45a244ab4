#!/usr/bin/env bash
# Takes the README's screenshots of the desktop program under a virtual X
# display: docs/main-window.png (a few pictures listed, the second one
# previewed) docs/options-dialog.png and docs/about-box.png. The pictures are ImageMagick's
# built-in samples.
set -euo pipefail
cd "$(dirname "$0")/.."
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build -j4 --target picarta_screenshots >/dev/null
pictures=$(mktemp -d)
trap 'rm -rf "$pictures"' EXIT
convert logo: -resize 640x480! "$pictures/logo.jpg"
convert wizard: "$pictures/wizard.png"
convert rose: -resize 240x160! -quality 90 "$pictures/rose.jpg"
convert granite: -resize 200x100! "$pictures/granite.bmp"
mkdir -p docs
xvfb-run -a -s "-screen 0 1280x1024x24" build/tools/picarta_screenshots docs \
  "$pictures/logo.jpg" "$pictures/wizard.png" "$pictures/rose.jpg" "$pictures/granite.bmp"
echo "docs/main-window.png docs/options-dialog.png docs/about-box.png"
