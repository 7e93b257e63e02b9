#!/usr/bin/env bash
# private_shm_test.sh PRIVATE_SHM TEST_HELPER GUARDED_PROGRAM
#
# What keeps a test run off the user's block, tried beside a live holder
# (a test_helper hold process) of the block this test sees as the
# machine's:
#   - a command run by PRIVATE_SHM (scripts/private-shm.sh) finds no block,
#     gets a fresh one of zeros, and leaves the holder's bytes as they were;
#   - where no private /dev/shm can be made (here: root without
#     CAP_SYS_ADMIN), --or-skip ends with status 77 and says why, and runs
#     the command once no one holds the block;
#   - GUARDED_PROGRAM, a test program run in a /dev/shm that is not a
#     private one, beside a live holder there, says it uses the machine's
#     block and stops with 77.
# The last two need root; the first runs for any user.
set -euo pipefail
private_shm=$1 helper=$2 guarded=$3
block=/dev/shm/Gmem-$(id -u)
failures=0

fail() {
    echo "FAILED: $*"
    failures=$((failures + 1))
}

# expect WHAT GOT WANTED
expect() {
    if [ "$2" = "$3" ]; then echo "ok: $1"; else fail "$1: got '$2', wanted '$3'"; fi
}

coproc holder { "$helper" hold; }
request() {
    echo "$1" >&"${holder[1]}"
    local answer
    read -r answer <&"${holder[0]}"
    echo "$answer"
}
loaded=$(request load)
[[ $loaded == loaded* ]] || { echo "the holder did not load: $loaded"; exit 1; }
expect "the holder writes" "$(request 'write 0 outside')" ok

# Inside: no block yet, then a fresh one of zeros.
inside=$(bash "$private_shm" bash -c '
    [ -e "$2" ] && echo "block-seen"
    coproc inner { "$1" hold; }
    echo load >&"${inner[1]}"; read -r answer <&"${inner[0]}"; echo "${answer%% *}"
    echo zeros >&"${inner[1]}"; read -r answer <&"${inner[0]}"; echo "$answer"
    echo "write 0 inside" >&"${inner[1]}"; read -r answer <&"${inner[0]}"
    echo exit >&"${inner[1]}"; wait' bash "$helper" "$block")
expect "inside: no block, then a fresh one" "$(echo $inside)" "loaded zeros"
expect "the holder's bytes after the run inside" "$(request 'read 0 7')" outside

if [ "$(id -u)" -eq 0 ]; then
    # No CAP_SYS_ADMIN, so no mount namespace: the machine's /dev/shm.
    no_namespace=(setpriv --bounding-set=-sys_admin --inh-caps=-sys_admin)
    status=0
    said=$("${no_namespace[@]}" bash "$private_shm" --or-skip touch "$block-touched" 2>&1) || status=$?
    expect "--or-skip beside a live holder: status" "$status" 77
    [[ $said == *"skipped:"*"live process holds"* ]] || fail "--or-skip gave no reason: $said"
    [ ! -e "$block-touched" ] || fail "--or-skip ran the command beside a live holder"
    rm -f "$block-touched"

    # A /dev/shm that is not private-shm.sh's, with a live holder in it.
    status=0
    said=$(unshare -m --propagation private bash -c '
        mount -t tmpfs -o mode=1777 machine-like /dev/shm
        coproc inner { "$1" hold; }
        echo load >&"${inner[1]}"; read -r answer <&"${inner[0]}"
        status=0; "$2" --gtest_list_tests 2>&1 || status=$?
        echo exit >&"${inner[1]}"; wait
        exit "$status"' bash "$helper" "$guarded") || status=$?
    expect "a test program beside a live holder: status" "$status" 77
    [[ $said == *"uses the machine's block"*"skipped:"* ]] || fail "the test program gave no reason: $said"
fi
expect "the holder's bytes at the end" "$(request 'read 0 7')" outside
request unload >/dev/null
echo exit >&"${holder[1]}"
wait "$holder_PID" || fail "the holder ended with status $?"

if [ "$(id -u)" -eq 0 ]; then
    status=0
    "${no_namespace[@]}" bash "$private_shm" --or-skip true 2>/dev/null || status=$?
    expect "--or-skip with no live holder runs the command: status" "$status" 0
fi
[ "$failures" -eq 0 ]
