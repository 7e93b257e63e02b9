#!/usr/bin/env bash
# private-shm.sh [--or-skip] CMD [ARGS...]
#
# Runs CMD with a /dev/shm of its own: an empty tmpfs in a private mount
# namespace. The Linux block is /dev/shm/Gmem-<euid>, one per user of the
# machine, so without this two test runs of one user (or a test run and the
# user's own gmem programs) would share it and disturb each other. Whatever
# CMD leaves in its /dev/shm goes with it.
#
#   root:   a mount namespace (unshare -m) with a tmpfs on /dev/shm.
#   others: a user namespace as well, to be allowed the mount (unshare -rm),
#           and inside it a second one that maps the user back to their own
#           uid and gid, so that CMD does not run as a root of its own.
#
# When neither is allowed, CMD runs with the machine's /dev/shm, after a
# warning on stderr. The exit status is CMD's. With --or-skip (how CTest
# runs every Linux test), CMD does not run at all while a live process holds
# the machine's block: the script says why and ends with status 77, which
# CTest counts as a skip.
#
# private-shm.sh --check: makes a file in a private /dev/shm and one in the
# machine's, and fails unless neither is seen from the other side.
set -euo pipefail

self=$(cd "$(dirname "$0")" && pwd)/$(basename "$0")

usage() {
    echo "usage: private-shm.sh [--or-skip] CMD [ARGS...] | --check" >&2
    exit 2
}

# The second stage, run by unshare in the new namespace:
#   --inside root CMD...    or    --inside user UID GID CMD...
inside() {
    mount -t tmpfs -o mode=1777 gmem-private-shm /dev/shm
    case $1 in
    root)
        shift
        exec "$@"
        ;;
    user)
        local uid=$2 gid=$3
        shift 3
        exec unshare --map-user="$uid" --map-group="$gid" -- "$@"
        ;;
    esac
    usage
}

# Runs CMD in a private /dev/shm (exec: CMD's status is this one's).
run_private() {
    if [ "$(id -u)" -eq 0 ]; then
        exec unshare -m --propagation private -- bash "$self" --inside root "$@"
    else
        exec unshare -r -m --propagation private -- bash "$self" --inside user "$(id -u)" "$(id -g)" "$@"
    fi
}

check() {
    local marker outside status=0 seen
    marker=gmem-private-shm-check-$$
    outside=/dev/shm/$marker-outside
    : >"$outside"
    # The command inside: make its own file, look for the outside one, and
    # say which uid it runs as.
    seen=$(bash "$self" sh -c '
        : >"/dev/shm/$1-inside"
        if [ -e "/dev/shm/$1-outside" ]; then echo "outside-seen"; fi
        id -u' sh "$marker") || status=$?
    rm -f "$outside"
    if [ "$status" -ne 0 ]; then
        echo "private-shm: the command inside failed (status $status)" >&2
        return 1
    fi
    if [ -e "/dev/shm/$marker-inside" ]; then
        rm -f "/dev/shm/$marker-inside"
        echo "private-shm: check failed: a file made inside is in the machine's /dev/shm" >&2
        return 1
    fi
    case $seen in
    *outside-seen*)
        echo "private-shm: check failed: the machine's /dev/shm is seen inside" >&2
        return 1
        ;;
    esac
    if [ "$seen" != "$(id -u)" ]; then
        echo "private-shm: check failed: the command ran as uid $seen, not $(id -u)" >&2
        return 1
    fi
    echo "private-shm: ok: a file made inside is not seen outside, nor one made outside inside (uid $seen)"
}

# Whether a live process holds the machine's block (has a lock on its
# holder byte: one OFD lock per holder, or the maker's or remover's): the
# question gmem_holder_lock_held (shared_block/block_layout.h) asks with
# F_OFD_GETLK, asked here of /proc/locks, which names the file by
# MAJOR:MINOR:INODE, in hex and decimal.
machine_block_held() {
    local block=/dev/shm/Gmem-$(id -u) device inode major minor
    [ -e "$block" ] || return 1
    device=$(stat -c %d "$block")
    inode=$(stat -c %i "$block")
    major=$(( (device >> 8) & 0xfff ))
    minor=$(( (device & 0xff) | ((device >> 12) & 0xfff00) ))
    grep -Eq "^[0-9]+: OFDLCK .* $(printf '%02x:%02x' "$major" "$minor"):$inode " /proc/locks
}

[ $# -gt 0 ] || usage
or_skip=false
case $1 in
--inside)
    shift
    inside "$@"
    ;;
--check)
    check
    exit
    ;;
--or-skip)
    or_skip=true
    shift
    [ $# -gt 0 ] || usage
    ;;
esac

# Try the whole way once with a command that does nothing, so that a
# namespace or mount that is refused is told apart from CMD failing.
if (run_private true) >/dev/null 2>&1; then
    run_private "$@"
fi
if $or_skip && machine_block_held; then
    echo "private-shm: skipped: no private /dev/shm can be made here, and a live process holds" \
        "the machine's block /dev/shm/Gmem-$(id -u), which this command would change or remove" >&2
    exit 77
fi
echo "private-shm: warning: cannot make a private /dev/shm here (no mount namespace allowed);" \
    "running with the machine's /dev/shm, where runs of the same user may disturb each other" >&2
exec "$@"
