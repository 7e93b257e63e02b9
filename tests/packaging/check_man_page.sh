#!/usr/bin/env bash
# The man page says what `gmem --help` says: rendered by man's formatter,
# its text between the header and the footer has the same words in the
# same order as --help (nothing lost to roff's escapes, nothing added),
# and groff finds nothing to warn of.
#   check_man_page.sh <gmem> <gmem.1.gz>
set -euo pipefail
tool=$1
page=$2

help=$("$tool" --help)
# -Tascii: "\-" as "-"; -P-cbu: no bold or underline; wide lines.
rendered=$(zcat "$page" | groff -man -Tascii -ww -P-cbu -rLL=400n 2>&1 >/dev/null || true)
if [ -n "$rendered" ]; then
  echo "groff warns of $page:"
  echo "$rendered"
  exit 1
fi
rendered=$(zcat "$page" | groff -man -Tascii -P-cbu -rLL=400n)
# Drop the header (the first non-empty line) and the footer (the last).
body=$(sed '/^$/d' <<<"$rendered" | sed '1d;$d')

words() { tr -s ' \t\n' '\n\n\n' | sed '/^$/d'; }
if ! difference=$(diff <(words <<<"$help") <(words <<<"$body")); then
  echo "the man page's words differ from gmem --help's (< --help, > man page):"
  echo "$difference"
  exit 1
fi
# The header names the page and the version.
version=$("$tool" --version)
header=$(sed '/^$/d' <<<"$rendered" | head -n 1)
footer=$(sed '/^$/d' <<<"$rendered" | tail -n 1)
if [[ $header != GMEM\(1\)* || $footer != "$version"* ]]; then
  echo "header \"$header\" or footer \"$footer\" is not GMEM(1) ... / $version ..."
  exit 1
fi
echo "$page: the words of gmem --help ($(words <<<"$help" | wc -l)), in order"
