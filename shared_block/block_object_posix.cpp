#include "block_object_posix.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>

#include "ofd_lock_posix.h"
#include "unique_fd_posix.h"

namespace gmem {
namespace {

// Checked before any lock is taken, so that an object planted at the name by
// someone else neither gets used nor makes us wait on its locks. Root opens
// other users' objects regardless of their mode, so the owner is checked
// here rather than left to shm_open.
bool OwnedPrivateRegularFile(int fd) {
    struct stat st;
    if (fstat(fd, &st) != 0) return false;
    return S_ISREG(st.st_mode) && st.st_uid == geteuid() && (st.st_mode & (S_IRWXG | S_IRWXO)) == 0;
}

bool Unlinked(int fd) {
    struct stat st;
    return fstat(fd, &st) != 0 || st.st_nlink == 0;
}

// Emptied first so no byte of a dead holder's block survives. The space is
// reserved now: on a full tmpfs a plain ftruncate succeeds and the first
// write into the mapping would be a SIGBUS.
// Under a file-size limit below `size`, ftruncate raises SIGXFSZ, which
// would end the loading process: refuse instead.
bool MakeZeroFilled(int fd, std::uint32_t size) {
    struct rlimit limit;
    if (getrlimit(RLIMIT_FSIZE, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY && limit.rlim_cur < size) {
        return false;
    }
    return ftruncate(fd, 0) == 0 && ftruncate(fd, size) == 0 && posix_fallocate(fd, 0, size) == 0;
}

}  // namespace

bool ScopedObjectName(const char* name, char (&object_name)[kObjectNameCapacity]) noexcept {
    const int length = std::snprintf(object_name, sizeof object_name, "/%s-%lu", name,
                                     static_cast<unsigned long>(geteuid()));
    return length > 0 && static_cast<std::size_t>(length) < sizeof object_name;
}

int AttachObject(const char* object_name, std::uint32_t size) noexcept {
    const Deadline deadline(kLockWaitMilliseconds);
    for (;;) {
        // glibc adds O_NOFOLLOW: a symbolic link at the name fails (ELOOP).
        UniqueFd fd(shm_open(object_name, O_RDWR | O_CREAT | O_CLOEXEC, S_IRUSR | S_IWUSR));
        if (!fd.Valid() || !OwnedPrivateRegularFile(fd.Get())) return -1;

        GateLock gate(fd.Get(), deadline);
        if (!gate.Held()) return -1;
        // Its last holder may have unlinked it while we waited; the name
        // then leads to a new object, or to none.
        if (Unlinked(fd.Get())) continue;

        if (TryLockByte(fd.Get(), kHolderByte, F_WRLCK)) {
            // Alone: whatever is in there belongs to no live holder.
            if (!MakeZeroFilled(fd.Get(), size)) {
                shm_unlink(object_name);  // ours alone, and half made
                UnlockAll(fd.Get());
                return -1;
            }
            TryLockByte(fd.Get(), kHolderByte, F_RDLCK);  // a downgrade cannot fail
        } else if (!LockByteBefore(fd.Get(), kHolderByte, F_RDLCK, deadline)) {
            return -1;
        }
        return fd.Release();  // the gate opens as this scope ends
    }
}

void DetachObject(int fd, const char* object_name) noexcept {
    {
        const Deadline deadline(kLockWaitMilliseconds);
        GateLock gate(fd, deadline);
        // Without the gate we cannot tell whether we are last; then the
        // name stays, and the next process alone resets the object.
        // A failed upgrade keeps our shared lock.
        if (gate.Held() && TryLockByte(fd, kHolderByte, F_WRLCK) && !Unlinked(fd)) {
            shm_unlink(object_name);
        }
    }
    // A mapping still open elsewhere would keep the description, and so
    // these locks, alive after close.
    UnlockAll(fd);
    close(fd);
}

int ReopenObject(int fd, const char* object_name) noexcept {
    UniqueFd again(shm_open(object_name, O_RDWR | O_CLOEXEC, 0));
    if (!again.Valid()) return -1;
    struct stat ours, theirs;
    if (fstat(fd, &ours) != 0 || fstat(again.Get(), &theirs) != 0) return -1;
    if (ours.st_dev != theirs.st_dev || ours.st_ino != theirs.st_ino) return -1;
    // Our own shared lock keeps everyone else from an exclusive one, so this
    // needs no gate and no wait.
    if (!TryLockByte(again.Get(), kHolderByte, F_RDLCK)) return -1;
    return again.Release();
}

}  // namespace gmem
