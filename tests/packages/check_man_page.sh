#!/usr/bin/env bash
# The man page says what `gmem --help` says: rendered by man's formatter,
# its text between the header and the footer has the same words in the
# same order as --help (nothing lost to roff's escapes, nothing added),
# and groff finds nothing to warn of. Rendered 80 columns wide, each
# command and each exit status is an entry of its own: its term at the
# section's indent, its text at the entry's, none run into another.
# Both man pages carry one date.
#   check_man_page.sh <gmem> <gmem.1.gz> <GetBlock.3.gz>
set -euo pipefail
tool=$1
page=$2
library_page=$3

# shellcheck source=render_man_page.sh
source "$(dirname "$0")/render_man_page.sh"

help=$("$tool" --help)
# -Tascii: "\-" as "-"; wide lines.
rendered=$(render "$page" -Tascii -rLL=400n)
# Drop the header (the first non-empty line) and the footer (the last).
body=$(sed '/^$/d' <<<"$rendered" | sed '1d;$d')

words() { tr -s ' \t\n' '\n\n\n' | sed '/^$/d'; }
if ! difference=$(diff <(words <<<"$help") <(words <<<"$body")); then
  echo "the man page's words differ from gmem --help's (< --help, > man page):"
  echo "$difference"
  exit 1
fi
# The .TH line's date (its third field).
page_date() { gzip -dc "$1" | awk '$1 == ".TH" { gsub(/"/, ""); print $4; exit }'; }
tool_date=$(page_date "$page")
library_date=$(page_date "$library_page")
if [[ ! $tool_date =~ ^[0-9]{4}-[0-9]{2}-[0-9]{2}$ || $tool_date != "$library_date" ]]; then
  echo "gmem(1) is dated '$tool_date', GetBlock(3) '$library_date': not one date"
  exit 1
fi
# The header names the page and the version.
version=$("$tool" --version)
header=$(awk 'NF { print; exit }' <<<"$rendered")  # one process: no pipe to break
footer=$(sed '/^$/d' <<<"$rendered" | tail -n 1)
if [[ $header != GMEM\(1\)* || $footer != "$version"* ]]; then
  echo "header \"$header\" or footer \"$footer\" is not GMEM(1) ... / $version ..."
  exit 1
fi

# tagged_entries <section> <term>...: the section's lines, rendered, are
# the terms in this order at the section's indent (7), each alone or with
# its text from the entry's indent (14) on, and the entries' text at 14.
tagged_entries() {
  local section=$1
  shift
  local terms
  terms=$(printf '%s\n' "$@")
  render "$page" -Tascii -rLL=80n | awk -v section="$section" -v terms="$terms" '
    BEGIN { count = split(terms, term, "\n"); at = 0 }
    /^[^ ]/ { inside = ($0 == section); next }
    !inside || /^ *$/ { next }
    {
      indent = match($0, /[^ ]/) - 1
      text = substr($0, indent + 1)
      if (indent == 14 && at > 0) next
      if (indent == 7 && at < count) {
        want = term[at + 1]
        rest = substr(text, length(want) + 1)
        if (substr(text, 1, length(want)) == want && (rest == "" || match(rest, /[^ ]/) + length(want) + 7 == 15)) {
          at++
          next
        }
      }
      printf "%s: line \"%s\" is not %s\n", section, $0, at < count ? "the term \"" term[at + 1] "\" nor an entry'"'"'s text" : "an entry'"'"'s text"
      bad = 1
      exit
    }
    END {
      if (!bad && at < count) { printf "%s: no entry \"%s\"\n", section, term[at + 1]; bad = 1 }
      exit bad
    }'
}
tagged_entries COMMANDS dump watch status hold "hold -- COMMAND [ARG]..." "write OFFSET BYTE..." \
  "write OFFSET --string TEXT" "fill BYTE" "help [COMMAND]" && tagged_entries ENVIRONMENT NO_COLOR TERM &&
  tagged_entries "EXIT STATUS" 0 1 2 3 && tagged_entries FILES /dev/shm/Gmem-UID 'Local\Gmem' &&
  tagged_entries EXAMPLES "gmem hold -- sh -c 'gmem write 0 --string \"config v2\" && ./program'" \
    "gmem hold -- gmem watch" 'gmem status; echo $?' || exit 1
# SEE ALSO names the library's page.
render "$page" -Tascii -rLL=80n | grep -A1 '^SEE ALSO$' | grep -q 'GetBlock(3)' || {
  echo "SEE ALSO does not name GetBlock(3)"
  exit 1
}

echo "$page: the words of gmem --help ($(words <<<"$help" | wc -l)), in order; each command, variable and exit status an entry of its own"
