// Open-file-description locks on single bytes of the block's object.
//
// OFD locks belong to the open file description, not to the process, so a
// second descriptor of the same file closed elsewhere in the process does
// not drop them (as it would classic fcntl locks), and the kernel frees
// them when the last reference to the description goes, including when the
// holder is killed. Waits are bounded: nothing here blocks in the kernel, so
// a holder stopped in the middle of its attach cannot hang a loader.
#pragma once

#include <fcntl.h>

#include <ctime>

namespace gmem {

// Byte 0: every holder keeps a shared lock on it for life; whoever can lock
// it exclusively is alone. Byte 1: locked exclusively while attaching or
// releasing, so those steps happen one process at a time.
inline constexpr off_t kHolderByte = 0;
inline constexpr off_t kGateByte = 1;

// A point on the monotonic clock after which waiting gives up.
class Deadline {
public:
    explicit Deadline(long milliseconds) noexcept;
    bool Passed() const noexcept;

private:
    timespec end_;
};

// One attempt; true when the lock (F_RDLCK, F_WRLCK or F_UNLCK) was set.
// Asking for another type on a byte this description already locks
// converts the lock; a failed upgrade keeps the shared lock.
bool TryLockByte(int fd, off_t byte, short type) noexcept;

// Retries TryLockByte with a short, growing pause until it succeeds or the
// deadline passes. False also on errors other than contention.
bool LockByteBefore(int fd, off_t byte, short type, const Deadline& deadline) noexcept;

// Drops every lock this description holds on the object.
void UnlockAll(int fd) noexcept;

// Byte 1 held exclusively for one scope.
class GateLock {
public:
    GateLock(int fd, const Deadline& deadline) noexcept
        : fd_(fd), held_(LockByteBefore(fd, kGateByte, F_WRLCK, deadline)) {}
    ~GateLock() {
        if (held_) TryLockByte(fd_, kGateByte, F_UNLCK);
    }
    GateLock(const GateLock&) = delete;
    GateLock& operator=(const GateLock&) = delete;

    bool Held() const noexcept { return held_; }

private:
    int fd_;
    bool held_;
};

}  // namespace gmem
