#!/usr/bin/env bash
# Installs the peers bench/build_batch compares against that the project
# itself does not need: vipsthumbnail (libvips-tools) and Pillow for the
# system Python (python3-pil). ImageMagick and djpeg come with
# scripts/install-deps.sh. Quiet when everything is present.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh libvips-tools python3-pil
