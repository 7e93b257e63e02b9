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
// it exclusively is alone. Byte 1, the gate: locked exclusively while
// attaching, so processes join or make the block one at a time.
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

// Growing pauses between attempts: attach and release take tens of
// microseconds, so the first is short; long waits cost little.
class Backoff {
public:
    // Pauses once; false, without pausing, once the deadline has passed.
    bool Pause(const Deadline& deadline) noexcept;

private:
    long pause_ns_ = 20000;
};

// One attempt; true when the lock (F_RDLCK, F_WRLCK or F_UNLCK) was set.
// Asking for another type on a byte this description already locks
// converts the lock; a failed upgrade keeps the shared lock.
bool TryLockByte(int fd, off_t byte, short type) noexcept;

// After a failed TryLockByte: whether another description's lock was in
// the way (rather than an error).
bool Contended() noexcept;

// Retries TryLockByte with a short, growing pause until it succeeds or the
// deadline passes. False also on errors other than contention.
bool LockByteBefore(int fd, off_t byte, short type, const Deadline& deadline) noexcept;

// Drops every lock this description holds on the object.
void UnlockAll(int fd) noexcept;

// Byte 1 held exclusively for one scope.
class GateLock {
public:
    GateLock(int fd, bool held) noexcept : fd_(fd), held_(held) {}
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
