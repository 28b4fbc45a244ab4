#!/usr/bin/env bash
# Runs a GUI test program on a virtual X display of its own, so that ctest
# needs no display. Listing the tests needs none either.
for arg in "$@"; do
  if [ "$arg" = "--gtest_list_tests" ]; then exec "$@"; fi
done
# GTK's file chooser keeps its settings through dconf, which needs a session
# bus: in the tests they stay in memory.
export GSETTINGS_BACKEND=${GSETTINGS_BACKEND:-memory}
# PICARTA_TEST_SCREEN gives another screen (width x height x depth).
exec xvfb-run -a -s "-screen 0 ${PICARTA_TEST_SCREEN:-1280x1024x24} -nolisten tcp" "$@"
