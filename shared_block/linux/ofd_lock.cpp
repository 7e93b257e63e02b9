#include "ofd_lock.h"

#include "syscalls.h"

#include <cerrno>

namespace gmem {
namespace {

constexpr long kNanosecondsPerSecond = 1000000000L;

bool Before(const timespec& a, const timespec& b) {
    return a.tv_sec < b.tv_sec || (a.tv_sec == b.tv_sec && a.tv_nsec < b.tv_nsec);
}

bool SetLock(int fd, off_t start, off_t length, short type) noexcept {
    struct flock lock = {};
    lock.l_type = type;
    lock.l_whence = SEEK_SET;
    lock.l_start = start;
    lock.l_len = length;
    lock.l_pid = 0;  // required for OFD locks
    return Sys().fcntl_lock(fd, F_OFD_SETLK, &lock) == 0;
}

}  // namespace

Deadline::Deadline(long milliseconds) noexcept {
    Sys().clock_gettime(CLOCK_MONOTONIC, &end_);
    end_.tv_sec += milliseconds / 1000;
    end_.tv_nsec += (milliseconds % 1000) * 1000000L;
    if (end_.tv_nsec >= kNanosecondsPerSecond) {
        end_.tv_sec += 1;
        end_.tv_nsec -= kNanosecondsPerSecond;
    }
}

bool Deadline::Passed() const noexcept {
    timespec now;
    Sys().clock_gettime(CLOCK_MONOTONIC, &now);
    return !Before(now, end_);
}

bool Backoff::Pause(const Deadline& deadline) noexcept {
    constexpr long kLongestPauseNs = 10000000;
    if (deadline.Passed()) return false;
    timespec pause = {0, pause_ns_};
    Sys().nanosleep(&pause, nullptr);
    if (pause_ns_ < kLongestPauseNs) pause_ns_ *= 2;
    return true;
}

bool TryLockByte(int fd, off_t byte, short type) noexcept { return SetLock(fd, byte, 1, type); }

bool Contended() noexcept { return errno == EAGAIN || errno == EACCES || errno == EINTR; }

bool LockByteBefore(int fd, off_t byte, short type, const Deadline& deadline) noexcept {
    Backoff backoff;
    for (;;) {
        if (TryLockByte(fd, byte, type)) return true;
        if (!Contended() || !backoff.Pause(deadline)) return false;
    }
}

void UnlockAll(int fd) noexcept { SetLock(fd, 0, 0, F_UNLCK); }

}  // namespace gmem
