/*
 * Makes single, non-waiting attempts at locks on the holder byte and supplies the clock and pauses
 * for retrying them. A caller sets one Deadline, then alternates a lock attempt or query with
 * Backoff::Pause until it succeeds or Pause returns false. System calls go through Sys(), so a
 * replaced table reaches them too.
 */
#include "ofd_lock.h"

#include <cerrno>

#include "syscalls.h"

namespace gmem {
namespace {

constexpr long kNanosecondsPerSecond = 1000000000L;

bool Before(const timespec& a, const timespec& b) {
    return a.tv_sec < b.tv_sec || (a.tv_sec == b.tv_sec && a.tv_nsec < b.tv_nsec);
}

}  // namespace

LockResult TryHolderLock(int fd, short type) noexcept {
    for (;;) {
        struct flock lock = gmem_holder_lock(type);
        if (Sys().fcntl_lock(fd, F_OFD_SETLK, &lock) == 0) return LockResult::kTaken;
        if (errno == EINTR) continue;
        // fcntl(2): a lock held elsewhere is EAGAIN or EACCES.
        return errno == EAGAIN || errno == EACCES ? LockResult::kContended : LockResult::kFailed;
    }
}

int LockHeldByOthers(int fd) noexcept {
    // Asking for an exclusive lock finds any lock of another description.
    struct flock lock = gmem_holder_lock(F_WRLCK);
    for (;;) {
        // The kernel overwrites l_type with the conflicting lock's type, or F_UNLCK if nothing
        // conflicts.
        if (Sys().fcntl_lock(fd, F_OFD_GETLK, &lock) == 0) return lock.l_type;
        if (errno != EINTR) return -1;
    }
}

bool UnlockAll(int fd) noexcept {
    // A length of 0 reaches to the end of the file, however far it grows.
    struct flock lock = gmem_holder_lock(F_UNLCK);
    lock.l_len = 0;
    return Sys().fcntl_lock(fd, F_OFD_SETLK, &lock) == 0;
}

Deadline::Deadline(long milliseconds) noexcept {
    if (Sys().clock_gettime(CLOCK_MONOTONIC, &end_) != 0) {
        clock_error_ = errno;
        return;
    }
    end_.tv_sec += milliseconds / 1000;
    end_.tv_nsec += (milliseconds % 1000) * 1000000L;
    // Both parts are below one second, so one carry is enough: 0.7 s plus 400 ms becomes 1 s and
    // 100000000 ns.
    if (end_.tv_nsec >= kNanosecondsPerSecond) {
        end_.tv_sec += 1;
        end_.tv_nsec -= kNanosecondsPerSecond;
    }
}

bool Deadline::Passed() const noexcept {
    // A clock failure sticks: later calls return true without reading the clock again.
    if (clock_error_ != 0) return true;
    timespec now;
    if (Sys().clock_gettime(CLOCK_MONOTONIC, &now) != 0) {
        clock_error_ = errno;
        return true;
    }
    return !Before(now, end_);
}

bool Backoff::Pause(const Deadline& deadline) noexcept {
    constexpr long kLongestPauseNs = 10000000;
    if (deadline.Passed()) return false;
    const timespec pause = {0, pause_ns_};
    Sys().nanosleep(&pause, nullptr);
    // Doubling from 20000 ns stops at 10240000, the first value past the limit.
    if (pause_ns_ < kLongestPauseNs) pause_ns_ *= 2;
    return true;
}

}  // namespace gmem
