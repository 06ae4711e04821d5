#!/usr/bin/env bash
# Fails, listing them, on includes that break the library graph:
#  - a library folder including a header of a library it may not depend on (the "depends on"
#    column of the table under "## Layers" in docs/ARCHITECTURE.md, which this reads);
#  - Qt included anywhere but platform/ and the tests;
#  - an include that climbs out of its folder ("../"), and a test folder reaching into another
#    test folder instead of tests/support;
#  - a message code made outside messages/messages.h (and the kit's own in platform/), where a
#    misspelt one would compile.
set -uo pipefail
cd "$(dirname "$0")/.."

table=$(awk '
  /^## Layers/ { on = 1; next }
  on && /^## / { exit }
  on && /^\| `kwito_/ { print }
' docs/ARCHITECTURE.md)
if [ -z "$table" ]; then
  echo "check-includes: no library table under \"## Layers\" in docs/ARCHITECTURE.md" >&2
  exit 2
fi

declare -A allowed
folders=()
while IFS='|' read -r _ _ folder deps _; do
  folder=$(echo "$folder" | tr -d '` /')
  [ -n "$folder" ] || continue
  list=""
  if echo "$deps" | grep -q "all of the above"; then
    list="${folders[*]}"
  else
    for dep in $(echo "$deps" | tr ',' ' '); do
      list="$list $dep"
    done
  fi
  # A folder of two libraries (bench/) may use what either may.
  if [ -n "${allowed[$folder]+set}" ]; then
    allowed[$folder]="${allowed[$folder]}$list "
  else
    allowed[$folder]=" $list "
    folders+=("$folder")
  fi
done <<<"$table"

bad=()
is_folder() {
  local f
  for f in "${folders[@]}"; do
    [ "$f" = "$1" ] && return 0
  done
  return 1
}

include_re='^([^:]+):([0-9]+):[[:space:]]*#[[:space:]]*include[[:space:]]*["<]([^">]+)[">]'
for folder in "${folders[@]}"; do
  [ -d "$folder" ] || { bad+=("$folder/: listed in docs/ARCHITECTURE.md but missing"); continue; }
  while IFS= read -r hit; do
    [[ $hit =~ $include_re ]] || continue
    file=${BASH_REMATCH[1]}
    line=${BASH_REMATCH[2]}
    target=${BASH_REMATCH[3]}
    case "$target" in
    ../* | */../*)
      bad+=("$file:$line: includes $target (climbs out of its folder)")
      continue
      ;;
    esac
    if [ "$folder" != platform ] && [[ $target =~ ^Q[A-Za-z]*(/|$) ]]; then
      bad+=("$file:$line: includes Qt ($target); only platform/ may")
      continue
    fi
    top=${target%%/*}
    if [ "$top" != "$target" ] && [ "$top" != "$folder" ] && is_folder "$top"; then
      case "${allowed[$folder]}" in
      *" $top "*) ;;
      *) bad+=("$file:$line: $folder/ includes $target, but $folder/ may depend only on:${allowed[$folder]}") ;;
      esac
    fi
  done < <(grep -rnE '^[[:space:]]*#[[:space:]]*include' --include='*.h' --include='*.cpp' "$folder")
done

# Tests: every folder on its own and tests/support.
while IFS= read -r hit; do
  [[ $hit =~ $include_re ]] || continue
  case "${BASH_REMATCH[3]}" in
  ../* | */../* | tests/*)
    bad+=("${BASH_REMATCH[1]}:${BASH_REMATCH[2]}: includes ${BASH_REMATCH[3]} (tests share through tests/support)")
    ;;
  esac
done < <(grep -rnE '^[[:space:]]*#[[:space:]]*include' --include='*.h' --include='*.cpp' tests)

# Message codes: named in messages/messages.h, never spelt out in a window.
while IFS= read -r hit; do
  rest=${hit#*:}
  bad+=("${hit%%:*}:${rest%%:*}: makes a message code; name it in messages/messages.h")
done < <(grep -rnE 'kw::code\("' --include='*.h' --include='*.cpp' "${folders[@]}" | grep -vE '^(messages|platform)/')

if [ ${#bad[@]} -gt 0 ]; then
  echo "Includes that break the library graph (docs/ARCHITECTURE.md, \"Layers\"):" >&2
  printf '  %s\n' "${bad[@]}" >&2
  exit 1
fi
echo "check-includes: ${#folders[@]} library folders, no include against the graph."
