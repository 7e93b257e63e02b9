#!/usr/bin/env bash
# lintian --pedantic on the source package (.dsc), the uploads (.changes)
# and every binary package: fails on any tag, error, warning, note or
# pedantic one (an override with its reason, in debian/, silences a tag
# that is by design); shows every tag and a count of each kind.
#   lintian.sh <lintian> <directory of the packages>
set -euo pipefail
lintian=$1
dir=$2
shopt -s nullglob
files=("$dir"/*.dsc "$dir"/*.changes "$dir"/*.deb)
for kind in dsc changes deb; do
  compgen -G "$dir/*.$kind" >/dev/null || { echo "no .$kind in $dir"; exit 1; }
done
status=0
output=$("$lintian" --fail-on error,warning,info,pedantic --display-info --pedantic "${files[@]}" 2>&1) ||
  status=$?
output=$(grep -v '^running with root privileges' <<<"$output" || true)
echo "$output"
for kind in E W I P; do
  printf '%s: %s  ' "$kind" "$(grep -c "^$kind: " <<<"$output" || true)"
done
echo "(${#files[@]} files)"
if grep -q '^[EWIP]: ' <<<"$output"; then
  echo "lintian reports tags"
  exit 1
fi
exit "$status"
