#!/usr/bin/env bash
# The man pages made at build time: each renders without a warning, has its
# NAME line, the hand-written FILES and SEE ALSO sections, and every option
# of the program's --help.
#   man_pages_test.sh MAN_FOLDER PROGRAM...
set -uo pipefail
folder=$1
shift
failures=0
fail() { echo "FAILED: $*" >&2; failures=$((failures + 1)); }

for program in "$@"; do
  name=$(basename "$program")
  page=$folder/$name.1.gz
  [ -s "$page" ] || { fail "no man page $page"; continue; }
  warnings=$(zcat "$page" | LC_ALL=C.UTF-8 groff -man -ww -z 2>&1)
  [ -z "$warnings" ] || fail "$name.1: $warnings"
  text=$(zcat "$page" | LC_ALL=C.UTF-8 MANWIDTH=200 man -l - 2>/dev/null)
  grep -q "^NAME" <<<"$text" || fail "$name.1 has no NAME section"
  zcat "$page" | grep -q "^$name \\\\- " || fail "$name.1 does not name $name"
  for section in SYNOPSIS DESCRIPTION FILES "SEE ALSO"; do
    grep -qx "$section" <<<"$text" || fail "$name.1 has no $section section"
  done
  while read -r option; do
    grep -qe "$option\\b" <<<"$text" || fail "$name.1 does not show $option"
  done < <("$program" --help | grep -E '^  -' | sed 's/^  //; s/  .*//' | grep -oE -- '--?[A-Za-z0-9][A-Za-z0-9-]*')
done
if [ "$failures" -gt 0 ]; then exit 1; fi
echo "man pages: $# rendered with their options"
