#!/usr/bin/env bash
# The bash completion of picarta-build against the program's own --help:
# every option it lists is offered, every fixed value list is offered
# after its option (also as --option=), and file names are offered where a
# file or a picture goes, folder names alone where a folder goes, spaces and
# all.
#   completion_test.sh PICARTA_BUILD COMPLETION_FILE
set -uo pipefail
program=$1
completion=$2
failures=0
fail() { echo "FAILED: $*" >&2; failures=$((failures + 1)); }

# shellcheck source=/dev/null
source "$completion" || { echo "FAILED: $completion does not load" >&2; exit 1; }

# The replies for a command line whose last word is being completed.
complete_words() {
  COMP_WORDS=("$@")
  COMP_CWORD=$((${#COMP_WORDS[@]} - 1))
  COMPREPLY=()
  _picarta_build
  printf '%s\n' "${COMPREPLY[@]}" | sort
}
sorted() { printf '%s\n' "$@" | sort; }

help=$("$program" --help) || { echo "FAILED: $program --help" >&2; exit 1; }

# An option line of --help starts with two blanks and a dash; its options
# and value lists stand before the first run of two blanks after them:
#   "  -o, --output FILE        the cartridge image..."
#   "  --resize exact|fit|fill  (default fill)"
options=()
declare -A values=()
while IFS= read -r line; do
  column=${line#  }
  column=${column%%  *}
  last=''
  for token in ${column//,/ }; do
    case $token in
      --*=*) last=${token%%=*}; options+=("$last"); token=${token#*=} ;;
      -*) last=$token; options+=("$token"); continue ;;
    esac
    # A value list: words joined by "|".
    if [[ -n $last && $token =~ ^[a-z0-9]+(\|[a-z0-9]+)+$ ]]; then values[$last]=${token//|/ }; fi
  done
done < <(grep -E '^  -' <<<"$help")
[ ${#options[@]} -ge 10 ] || fail "only ${#options[@]} options read from --help"

for option in "${options[@]}"; do
  [[ $option == - || $option == -- ]] && continue
  replies=$(complete_words picarta-build "$option")
  grep -qxF -- "$option" <<<"$replies" || fail "'$option' is not offered (got: ${replies//$'\n'/ })"
done
# One option's values ("exact fit fill" for --resize), offered as they are
# listed, also after "--option=" (bash makes "=" a word of its own).
for option in "${!values[@]}"; do
  # shellcheck disable=SC2086
  want=$(sorted ${values[$option]})
  got=$(complete_words picarta-build "$option" '')
  [ "$got" = "$want" ] || fail "after $option: '${got//$'\n'/ }', --help lists '${values[$option]}'"
  got=$(complete_words picarta-build "$option" '=' '')
  [ "$got" = "$want" ] || fail "after $option=: '${got//$'\n'/ }'"
  first=${values[$option]%% *}
  got=$(complete_words picarta-build "$option" "${first:0:2}")
  grep -qxF -- "$first" <<<"$got" || fail "after $option ${first:0:2}: '${got//$'\n'/ }'"
done
[ ${#values[@]} -ge 2 ] || fail "only ${#values[@]} value lists read from --help"
# And the other way: nothing offered that the program does not take.
for offered in $_picarta_build_flags $_picarta_build_valued; do
  [[ " ${options[*]} " == *" $offered "* ]] || fail "'$offered' is offered but --help does not list it"
done

# File names, in a folder of its own.
folder=$(mktemp -d)
trap 'rm -rf "$folder"' EXIT
cd "$folder" || exit 1
touch -- "show.gba" "photo one.png" "photo two.jpg" "-dash.jpg" "main.bin" "list.txt" "albums.txt"
mkdir -- "album" "album two"
cases=(
  # words of the command line | the replies wanted, "|"-separated
  "picarta-build -o sh|show.gba"
  "picarta-build --output=sh|show.gba"
  "picarta-build --viewer ma|main.bin"
  "picarta-build --files-from li|list.txt"
  "picarta-build --screens al|album|album two"
  "picarta-build --screens=al|album|album two"
  "picarta-build -o show.gba pho|photo one.png|photo two.jpg"
  "picarta-build -o show.gba -- -da|-dash.jpg"
  "picarta-build --quality |"
  "picarta-build -j |"
)
for case in "${cases[@]}"; do
  IFS='|' read -r -a parts <<<"$case"
  read -r -a words <<<"${parts[0]}"
  # A trailing blank means the next word is begun, still empty.
  [[ ${parts[0]} == *' ' ]] && words+=('')
  if [[ ${words[1]} == --*=* ]]; then
    words=(picarta-build "${words[1]%%=*}" = "${words[1]#*=}")
  fi
  want=$(sorted "${parts[@]:1}" | sed '/^$/d')
  got=$(complete_words "${words[@]}" | sed '/^$/d')
  [ "$got" = "$want" ] || fail "'${parts[0]}': got '${got//$'\n'/|}', wanted '${want//$'\n'/|}'"
done

if [ "$failures" -gt 0 ]; then exit 1; fi
echo "completion: ${#options[@]} options and ${#values[@]} value lists of --help offered"
