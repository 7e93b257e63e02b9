# Sourced by the man page checks. render <page.gz> <groff option>...: the
# page as man's formatter lays it out, with no bold or underline; the
# check fails if groff warns of anything.
render() {
  local page=$1
  shift
  local warnings
  warnings=$(zcat "$page" | groff -man -ww -P-cbu "$@" 2>&1 >/dev/null || true)
  if [ -n "$warnings" ]; then
    echo "groff warns of $page:" >&2
    echo "$warnings" >&2
    exit 1
  fi
  zcat "$page" | groff -man -P-cbu "$@"
}
