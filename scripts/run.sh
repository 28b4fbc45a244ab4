#!/usr/bin/env bash
# Installs what is missing, builds into build/ and starts Picarta.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo -DPICARTA_TESTS=OFF >/dev/null
cmake --build build -j"$(nproc)"
if [ -x build/picarta ]; then
  if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
    echo "No display found: the desktop program needs one; build/picarta-build works without." >&2
    exit 1
  fi
  exec build/picarta "$@"
elif [ -x build/picarta-build ]; then
  exec build/picarta-build "$@"
else
  echo "Picarta is built. The desktop program and the command line are not there yet;"
  echo "run scripts/test.sh to run the test suite."
fi
