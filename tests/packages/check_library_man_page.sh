#!/usr/bin/env bash
# GetBlock(3) renders: groff finds nothing to warn of; the header names the
# page, the footer the version; the sections a C library's page has, in
# order; the block's name on each platform an entry of FILES of its own,
# the Linux one saying that logind's RemoveIPC removes it, and what keeps it.
#   check_library_man_page.sh <GetBlock.3.gz> <version>
set -euo pipefail
page=$1
version=$2

# shellcheck source=render_man_page.sh
source "$(dirname "$0")/render_man_page.sh"

rendered=$(render "$page" -Tutf8 -rLL=80n)
failures=0
fail() {
  echo "FAIL: $*"
  failures=$((failures + 1))
}

header=$(awk 'NF { print; exit }' <<<"$rendered")  # one process: no pipe to break
footer=$(sed '/^$/d' <<<"$rendered" | tail -n 1)
[[ $header == GETBLOCK\(3\)* ]] || fail "header: $header"
[[ $footer == "gmem $version"* ]] || fail "footer: $footer"

sections=$(grep -E '^[A-Z]' <<<"$rendered" | sed '1d' | tr '\n' '/')
want="NAME/LIBRARY/SYNOPSIS/DESCRIPTION/RETURN VALUE/LIFETIME/THE REFUSAL/THREAD SAFETY/FILES/EXAMPLES/SEE ALSO/"
[ "$sections" = "$want" ] || fail "sections: $sections, expected $want"

grep -qx '       GetBlock - the block of memory that gmem shares among the processes of' <<<"$rendered" ||
  fail "NAME does not begin \"GetBlock - the block of memory ...\""
grep -qx '       void \*GetBlock(void);' <<<"$rendered" || fail "SYNOPSIS has no \"void *GetBlock(void);\""
# The refusal's message as the library writes it, Cyrillic included.
grep -qx '              Не создан file-mapping Obj.' <<<"$rendered" || fail "THE REFUSAL lacks the message"
# FILES: each name at the section's indent, its text at the entry's.
files=$(sed -n '/^FILES$/,/^[A-Z]/p' <<<"$rendered")
for name in /dev/shm/Gmem-UID Gmem; do
  grep -qE "^       $name( {2,}[^ ].*)?$" <<<"$files" || fail "FILES has no entry $name:
$files"
done
# The trap of a logout that removes the object, and the way out of it.
tr -s ' \n' '  ' <<<"$files" | grep -q 'RemoveIPC=yes .*loginctl enable-linger' ||
  fail "FILES does not say that RemoveIPC=yes removes the object, nor how to keep it:
$files"
[ "$failures" = 0 ] || exit 1
echo "$page renders: its sections, the refusal, FILES' entries, the logout's removal"
