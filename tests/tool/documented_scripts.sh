#!/usr/bin/env bash
# The lines README.md and docs/usage.md give for using gmem in a script
# (each ```sh block after a "<!-- tool script: NAME -->" line) run as
# scripts by sh, RUNS times each, with gmem on PATH and a ./program that
# checks that the block shows the TEXT the lines wrote: every run must end
# with status 0 (within a bound, so a lost Ctrl-C fails rather than hangs)
# and leave no block behind.
#   documented_scripts.sh <bin dir> <runs> <markdown file>...
set -euo pipefail
bin=$(cd "$1" && pwd)
runs=$2
shift 2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export PATH="$bin:$PATH"

# The program the lines run: the block's first 32 bytes, as dump's ASCII
# column shows them, must begin with $EXPECTED.
cat >"$work/program" <<'PROGRAM'
#!/bin/sh
shown=$(gmem dump | head -n 2 | cut -c 52- | tr -d '\n')
case $shown in "$EXPECTED"*) exit 0 ;; esac
echo "program: the block shows '$shown', not '$EXPECTED'" >&2
exit 1
PROGRAM
chmod +x "$work/program"

failures=0
for doc in "$@"; do
  names=$(sed -n 's/^<!-- tool script: \([a-z_]*\) -->$/\1/p' "$doc")
  [ -n "$names" ] || { echo "FAIL: $doc has no tool script"; failures=$((failures + 1)); continue; }
  for name in $names; do
    script=$work/$name.sh
    awk -v marker="<!-- tool script: $name -->" '
      $0 == marker { found = 1; next }
      found && !on && /^```sh$/ { on = 1; next }
      on && /^```$/ { exit }
      on { print }' "$doc" >"$script"
    EXPECTED=$(sed -n 's/.*--string "\([^"]*\)".*/\1/p' "$script" | head -n 1)
    export EXPECTED
    if [ -z "$EXPECTED" ] || ! grep -q '\./program' "$script"; then
      echo "FAIL: $doc: $name writes no --string TEXT, or runs no ./program:"
      cat "$script"
      failures=$((failures + 1))
      continue
    fi
    failed=0
    for run in $(seq "$runs"); do
      rm -rf "$work/run" && mkdir "$work/run" && cp "$work/program" "$work/run/"
      status=0
      (cd "$work/run" && timeout 30 sh "$script") >"$work/out" 2>&1 || status=$?
      left=0
      gmem status >/dev/null 2>&1 || left=$?
      if [ "$status" -ne 0 ] || [ "$left" -ne 1 ]; then
        echo "FAIL: $doc: $name, run $run: status $status, gmem status $left (1: no block left)"
        cat "$work/out"
        failed=$((failed + 1))
        [ "$failed" -lt 3 ] || break
      fi
    done
    [ "$failed" -eq 0 ] && echo "ok: $doc: $name, $runs runs"
    failures=$((failures + failed))
  done
done
[ "$failures" -eq 0 ] || { echo "$failures failures"; exit 1; }
