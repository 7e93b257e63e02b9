#!/usr/bin/env bash
# The bash completion offers what `gmem --help`'s SYNOPSIS names, read
# here on its own (awk, not the generator's CMake): after "gmem" each
# command and top-level option, filtered by what is typed; at a later
# place the options a command's lines have there, and nothing where the
# lines have a value (OFFSET, BYTE, TEXT). A word that is no command gets
# nothing.
#   check_completion.sh <gmem> <completion script>
set -euo pipefail
tool=$1
completion=$2
# shellcheck disable=SC1090
source "$completion"

# complete WORD...: what _gmem offers for the command line "WORD..." with
# the cursor on the last word, sorted, one line.
complete_line() {
  COMP_WORDS=("$@")
  COMP_CWORD=$(($# - 1))
  COMPREPLY=()
  _gmem gmem "${COMP_WORDS[COMP_CWORD]}" "${COMP_WORDS[COMP_CWORD - 1]}"
  printf '%s\n' "${COMPREPLY[@]}" | sed '/^$/d' | sort | tr '\n' ' ' | sed 's/ $//'
}

failures=0
expect() {  # expect "<offered>" WORD...
  local expected=$1
  shift
  local actual
  actual=$(complete_line "$@")
  if [ "$actual" != "$expected" ]; then
    echo "FAIL: '$*': offered '$actual', expected '$expected'"
    failures=$((failures + 1))
  else
    echo "ok: '$*' -> '$actual'"
  fi
}

# The SYNOPSIS lines, "gmem" dropped, "[" "]" as spaces; "a | b" kept.
synopsis=$("$tool" --help | awk '/^[A-Z]/ { on = ($0 == "SYNOPSIS"); next } on && NF { $1 = ""; print }' |
           tr '[]' '  ')
[ -n "$synopsis" ] || { echo "gmem --help has no SYNOPSIS lines"; exit 1; }

# First words, with their "|" alternatives.
firsts=$(awk '{ print $1; for (i = 2; i < NF; i++) if ($i == "|") print $(i + 1); else break }' <<<"$synopsis" |
         sort -u | tr '\n' ' ' | sed 's/ $//')
expect "$firsts" gmem ""
# Typing a first word's first letter (after its dashes) offers the first
# words that begin so.
prefixes=$(for first in $firsts; do
             letter=${first#--}
             echo "${first%"$letter"}${letter:0:1}"
           done | sort -u)
for prefix in $prefixes; do
  expect "$(tr ' ' '\n' <<<"$firsts" | awk -v p="$prefix" 'index($0, p) == 1' |
            sort | tr '\n' ' ' | sed 's/ $//')" gmem "$prefix"
done
expect "" gmem no-such-command
commands=$(tr ' ' '\n' <<<"$firsts" | grep -v '^-' | tr '\n' ' ' | sed 's/ $//')
expect "$commands" gmem help ""
expect "status" gmem help st

# Each later place of each line: its option if it has one, else nothing.
while read -r command rest; do
  [[ $command == -* ]] && continue
  place=2
  line=("$command")
  for word in $rest; do
    if [[ $word == --* ]]; then
      expected=$word
    elif [[ $word == COMMAND && $place == 2 ]]; then
      # help COMMAND: gmem's commands.
      expected=$commands
    else
      # Options other lines of the command have at this place.
      expected=$(awk -v c="$command" -v p="$place" '$1 == c && $p ~ /^--/ { print $p }' <<<"$synopsis" |
                 sort -u | tr '\n' ' ' | sed 's/ $//')
    fi
    expect "$expected" gmem "${line[@]}" ""
    # What the user types at that place, taken as the line's own word.
    [[ $word == --* ]] && line+=("$word") || line+=(0)
    place=$((place + 1))
  done
done <<<"$synopsis"

[ "$failures" -eq 0 ] || { echo "$failures completion cases failed"; exit 1; }
echo "$completion: every case offers what gmem --help names"
