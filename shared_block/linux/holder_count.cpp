#include "holder_count.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>

#include "ofd_lock.h"
#include "syscalls.h"
#include "unique_fd.h"

namespace gmem {
namespace {

// Someone else's object at the name is neither used nor waited for: this
// runs before any wait and before the object is used. Root opens
// other users' objects regardless of their mode, so the owner is checked
// here rather than left to shm_open.
bool OwnedPrivateRegularFile(const struct stat& st, uid_t owner) {
    return S_ISREG(st.st_mode) && st.st_uid == owner && (st.st_mode & (S_IRWXG | S_IRWXO)) == 0;
}

bool StatOwned(int fd, uid_t owner, struct stat& st) {
    return Sys().fstat(fd, &st) == 0 && OwnedPrivateRegularFile(st, owner);
}

bool Unlinked(int fd) {
    struct stat st;
    return Sys().fstat(fd, &st) != 0 || st.st_nlink == 0;
}

// Called alone, with the holder byte locked exclusively. A new object (size
// 0) holds nothing yet; any other is emptied first so no byte of a dead
// holder's block survives. fallocate sets the size and reserves the space
// in one call: on a full tmpfs a plain ftruncate succeeds and the first
// write into the mapping would be a SIGBUS.
// Under a file-size limit below `size`, growing the file raises SIGXFSZ,
// which would end the loading process: refuse instead.
bool MakeZeroFilled(int fd, off_t current_size, std::uint32_t size) {
    struct rlimit limit;
    if (Sys().getrlimit(RLIMIT_FSIZE, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY && limit.rlim_cur < size) {
        return false;
    }
    if (current_size != 0 && Sys().ftruncate(fd, 0) != 0) return false;
    return Sys().posix_fallocate(fd, 0, size) == 0;
}

enum class Holding { kAlone, kJoined, kNeither };

// Under the gate only leaving holders run beside us, and one that finds
// itself alone holds the byte exclusively for a moment: then wait and look
// again. Once our shared lock is taken no one can make the object or decide
// to remove it, so the exclusive lock succeeds exactly when no one else
// holds it. Otherwise the others made it whole before they let the gate go.
// (Trying the exclusive lock first would be wrong: a leaver killed between
// our failed try and our shared lock would leave us joining its old block.)
Holding TakeHolderLock(int fd, uid_t owner, const Deadline& deadline) {
    Backoff backoff;
    bool owner_checked = false;
    while (!TryLockByte(fd, kHolderByte, F_RDLCK)) {
        if (!Contended()) return Holding::kNeither;
        struct stat st;
        if (!owner_checked && !StatOwned(fd, owner, st)) return Holding::kNeither;
        owner_checked = true;
        if (!backoff.Pause(deadline)) return Holding::kNeither;
    }
    return TryLockByte(fd, kHolderByte, F_WRLCK) ? Holding::kAlone : Holding::kJoined;
}

}  // namespace

bool ScopedObjectName(const char* name, uid_t owner, char (&object_name)[kObjectNameCapacity]) noexcept {
    const int length =
        std::snprintf(object_name, sizeof object_name, "/%s-%lu", name, static_cast<unsigned long>(owner));
    return length > 0 && static_cast<std::size_t>(length) < sizeof object_name;
}

AttachedObject AttachObject(const char* object_name, uid_t owner, std::uint32_t size) noexcept {
    const Deadline deadline(kLockWaitMilliseconds);
    for (;;) {
        // glibc adds O_NOFOLLOW: a symbolic link at the name fails (ELOOP).
        UniqueFd fd(Sys().shm_open(object_name, O_RDWR | O_CREAT | O_CLOEXEC, S_IRUSR | S_IWUSR));
        if (!fd.Valid()) return AttachedObject();
        struct stat st;

        bool gate_free = TryLockByte(fd.Get(), kGateByte, F_WRLCK);
        if (!gate_free) {
            if (!StatOwned(fd.Get(), owner, st)) return AttachedObject();
            gate_free = LockByteBefore(fd.Get(), kGateByte, F_WRLCK, deadline);
        }
        const GateLock gate(fd.Get(), gate_free);  // opens as this pass ends
        if (!gate.Held()) return AttachedObject();

        const Holding holding = TakeHolderLock(fd.Get(), owner, deadline);
        if (holding == Holding::kNeither) return AttachedObject();
        if (!StatOwned(fd.Get(), owner, st)) {
            UnlockAll(fd.Get());  // a fork elsewhere may share the description
            return AttachedObject();
        }
        // Its last holder unlinked it after our open; the name now leads to
        // a new object, or to none.
        if (st.st_nlink == 0) {
            TryLockByte(fd.Get(), kHolderByte, F_UNLCK);
            continue;
        }
        if (holding == Holding::kJoined) return AttachedObject{fd.Release(), static_cast<std::size_t>(st.st_size)};

        // Alone: whatever is in there belongs to no live holder.
        if (!MakeZeroFilled(fd.Get(), st.st_size, size)) {
            Sys().shm_unlink(object_name);  // ours alone, and half made
            UnlockAll(fd.Get());
            return AttachedObject();
        }
        TryLockByte(fd.Get(), kHolderByte, F_RDLCK);  // a downgrade cannot fail
        return AttachedObject{fd.Release(), size};
    }
}

void DetachObject(int fd, const char* object_name) noexcept {
    // Drop our share first, then see whether anyone is left. Of holders
    // leaving at once, each either still sees another holder (which will
    // look after it drops its own share) or is the one whose exclusive lock
    // succeeds: the last to leave always unlinks. A lock that is in the way
    // and no holder's is an attach's, under the gate: that process becomes
    // a holder, or finds the object unlinked and starts again.
    UnlockAll(fd);
    if (TryLockByte(fd, kHolderByte, F_WRLCK)) {
        // Only a process alone at the byte unlinks, so the name still leads
        // here unless someone removed it by hand.
        if (!Unlinked(fd)) Sys().shm_unlink(object_name);
        // A mapping still open elsewhere would keep the description, and so
        // this lock, alive after close.
        UnlockAll(fd);
    }
    Sys().close(fd);
}

int ReopenObject(int fd, const char* object_name) noexcept {
    UniqueFd again(Sys().shm_open(object_name, O_RDWR | O_CLOEXEC, 0));
    if (!again.Valid()) return -1;
    struct stat ours, theirs;
    if (Sys().fstat(fd, &ours) != 0 || Sys().fstat(again.Get(), &theirs) != 0) return -1;
    if (ours.st_dev != theirs.st_dev || ours.st_ino != theirs.st_ino) return -1;
    // Our own shared lock keeps everyone else from an exclusive one, so this
    // cannot fail for contention.
    if (!TryLockByte(again.Get(), kHolderByte, F_RDLCK)) return -1;
    return again.Release();
}

}  // namespace gmem
