#!/usr/bin/env bash
# lintian --pedantic on the Debian packages: fails on any error or
# warning; shows every tag (notes and pedantic ones too) and a count of
# each kind.
#   lintian.sh <lintian> <directory of the .deb files>
set -euo pipefail
lintian=$1
dir=$2
debs=("$dir"/*.deb)
[ -f "${debs[0]}" ] || { echo "no .deb in $dir"; exit 1; }
status=0
output=$("$lintian" --fail-on error,warning --display-info --pedantic "${debs[@]}" 2>&1) || status=$?
echo "$output"
for kind in E W I P; do
  printf '%s: %s  ' "$kind" "$(grep -c "^$kind: " <<<"$output" || true)"
done
echo
if grep -q '^[EW]: ' <<<"$output"; then
  echo "lintian reports errors or warnings"
  exit 1
fi
exit "$status"
