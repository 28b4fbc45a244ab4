#!/usr/bin/env bash
# The desktop entry and the AppStream metainfo: both pass their validators,
# the entry hands its files to picarta, and both name the media type of
# every format the program has a decoder for (imaging/*/<format>_decoder.cpp),
# as shared-mime-info names it, and no other.
#   desktop_entry_test.sh SOURCE_DIR
set -uo pipefail
source_dir=$1
entry=$source_dir/res/picarta.desktop
metainfo=$source_dir/dist/io.github.picarta.picarta.metainfo.xml
failures=0
fail() { echo "FAILED: $*" >&2; failures=$((failures + 1)); }

for tool in desktop-file-validate appstreamcli; do
  command -v "$tool" >/dev/null || { echo "FAILED: $tool is missing (scripts/install-deps.sh)" >&2; exit 1; }
done
[ -f /usr/share/mime/globs ] || { echo "FAILED: no shared-mime-info globs" >&2; exit 1; }

report=$(desktop-file-validate "$entry" 2>&1) || fail "desktop-file-validate: $report"
[ -z "$report" ] || fail "desktop-file-validate: $report"
report=$(appstreamcli validate --no-net "$metainfo" 2>&1) || fail "appstreamcli validate: $report"

grep -qx 'Exec=picarta %F' "$entry" || fail "the entry does not start picarta with its files"
launchable=$(sed -n 's:.*<launchable type="desktop-id">\(.*\)</launchable>.*:\1:p' "$metainfo")
[ "$launchable" = "$(basename "$entry")" ] || fail "the metainfo launches '$launchable'"

wanted=$(for decoder in "$source_dir"/imaging/*/*_decoder.cpp; do
           format=$(basename "$decoder" _decoder.cpp)
           type=$(grep -m 1 -E ":\*\.$format\$" /usr/share/mime/globs | cut -d: -f1)
           [ -n "$type" ] || echo "no media type for *.$format" >&2
           echo "$type"
         done | sort -u)
[ "$(wc -l <<<"$wanted")" -ge 10 ] || fail "only $(wc -l <<<"$wanted") formats found"
in_entry=$(sed -n 's/^MimeType=//p' "$entry" | tr ';' '\n' | sed '/^$/d' | sort -u)
in_metainfo=$(sed -n 's:.*<mediatype>\(.*\)</mediatype>.*:\1:p' "$metainfo" | sort -u)
[ "$in_entry" = "$wanted" ] ||
  fail "MimeType= lists '${in_entry//$'\n'/ }', the decoders read '${wanted//$'\n'/ }'"
[ "$in_metainfo" = "$wanted" ] ||
  fail "the metainfo lists '${in_metainfo//$'\n'/ }', the decoders read '${wanted//$'\n'/ }'"

if [ "$failures" -gt 0 ]; then exit 1; fi
echo "desktop entry and metainfo: valid, $(wc -l <<<"$wanted") media types"
