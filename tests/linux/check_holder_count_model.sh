#!/bin/bash
# Checks the holder count's model (shared_block/linux/holder_count.pml) with
# SPIN: an exhaustive search of each configuration of the protocol as it is
# must find no violation, and the earlier protocol and each mutant must each
# be caught by the property named beside it.
#
#   check_holder_count_model.sh MODEL WORK_DIR
set -euo pipefail

model=$(realpath "$1")
work=$2
mkdir -p "$work"
cd "$work"

for tool in spin gcc; do
  command -v "$tool" >/dev/null || { echo "needs $tool (scripts/install-deps.sh installs it)"; exit 1; }
done

failures=0

# search NAME DEFINES...: builds pan for the model with DEFINES and runs an
# exhaustive search; its report is in NAME.out.
search() {
  local name=$1
  shift
  rm -f pan pan.* ./*.trail
  spin -a "$@" "$model" >"$name.spin" 2>&1 || { cat "$name.spin"; return 1; }
  # COLLAPSE compresses the states it stores without losing any.
  gcc -O2 -w -DSAFETY -DCOLLAPSE -DMEMLIM=3000 -o pan pan.c
  ./pan -m200000 >"$name.out" 2>&1 || true
}

# passes NAME DEFINES...: the search covers every state and finds nothing.
passes() {
  local name=$1
  shift
  search "$name" "$@" || { failures=$((failures + 1)); return; }
  local states seconds
  states=$(sed -n 's/^ *\([0-9.e+]*\) states, stored.*/\1/p' "$name.out")
  seconds=$(sed -n 's/^pan: elapsed time \([0-9.e+]*\) seconds/\1/p' "$name.out")
  if grep -q 'errors: 0' "$name.out" && ! grep -Eq 'MEMLIM bound|max search depth too small|Search not completed' "$name.out"; then
    echo "ok    $name ($*): $states states, ${seconds:-0} s, no violation"
  else
    echo "FAIL  $name ($*): the search found a violation or did not finish:"
    grep -E '^pan|errors:|states, stored' "$name.out" | sed 's/^/      /'
    failures=$((failures + 1))
  fi
}

# caught NAME PATTERN DEFINES...: the search finds a violation of the
# assertion whose text matches PATTERN.
caught() {
  local name=$1 pattern=$2
  shift 2
  search "$name" "$@" || { failures=$((failures + 1)); return; }
  local violation
  violation=$(grep -m1 '^pan:1: ' "$name.out" || true)
  if [[ $violation == *"assertion violated"* ]] && grep -Eq "$pattern" <<<"$violation"; then
    echo "ok    $name ($*): caught, ${violation#pan:1: }"
  else
    echo "FAIL  $name ($*): not caught by /$pattern/: ${violation:-no violation}"
    failures=$((failures + 1))
  fi
}

# The protocol: three loaders with one kill; two loaders over two rounds
# with two kills; a holder that forks, with the handler and without.
passes three_loaders -DNL=3 -DROUNDS=1 -DKILLS=1
passes two_rounds -DNL=2 -DROUNDS=2 -DKILLS=2
passes fork_handled -DNL=2 -DROUNDS=1 -DKILLS=2 -DFORK=1
passes fork_bare -DNL=2 -DROUNDS=1 -DKILLS=2 -DFORK=2
# Another thread forks at any step of the attach or the leave (the phase
# stored with the view's mmap and munmap, as the child's unmapping of a
# view it was handed beside the phase makes it; see below).
passes fork_mid_attach_or_leave -DNL=2 -DROUNDS=1 -DKILLS=1 -DFORK=3 -DPHASE_WITH_VIEW

# The earlier protocol refuses a load with no live holder; each mutant
# breaks G1 or G2.
# (Its interleaving needs a fourth part: loader 0 makes and leaves, then
# makes again and is killed.)
caught unmended 'violated \(gave_up' -DNL=3 -DROUNDS0=2 -DKILLS=1 -DUNMENDED
caught no_look_after_lock 'violated \(\( !\(\(holds' -DNL=3 -DKILLS=1 -DMUTANT_NO_LOOK
caught shared_lock_unseen 'violated whole' -DNL=3 -DKILLS=1 -DMUTANT_UNSEEN
caught no_exclusive_try_at_detach 'violated \(\( !\(\(holds' -DNL=3 -DKILLS=1 -DMUTANT_NO_TRY
# A child that keeps what it inherited of an attach or a leave: a newcomer
# gets the departed holder's bytes, or, once the parent is killed, waits on
# a lock that stands for no one until the deadline.
caught child_keeps_stale_bytes 'violated whole' -DNL=2 -DKILLS=0 -DFORK=3 -DPHASE_WITH_VIEW -DMUTANT_CHILD_KEEPS
caught child_keeps_refused 'violated +!\(xnoone\)' -DNL=2 -DKILLS=1 -DFORK=3 -DPHASE_WITH_VIEW -DMUTANT_CHILD_KEEPS
# A child that keeps a view it was handed beside the phase (a fork between
# the view's mmap and the phase's store, or between the store and the
# munmap) keeps the parent's description, which no one holds; with the
# parent killed, its lock makes every loader wait to the deadline. The
# library's child unmaps such a view, which is the phase stored with the
# mmap and the munmap (PHASE_WITH_VIEW above).
caught fork_beside_the_view 'violated +!\(xnoone\)' -DNL=2 -DKILLS=1 -DFORK=3

if [ "$failures" -ne 0 ]; then
  echo "$failures check(s) failed"
  exit 1
fi
echo "the model holds, and the earlier protocol and each mutant are caught"
