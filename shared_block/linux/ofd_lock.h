// Open-file-description locks on the holder byte of the block's object,
// and the bounded waits around them.
//
// OFD locks belong to the open file description, not to the process, so a
// second descriptor of the same file closed elsewhere in the process does
// not drop them (as it would classic fcntl locks), and the kernel frees
// them when the last reference to the description goes, including when the
// holder is killed. Nothing here blocks in the kernel, so a process stopped
// in the middle of its attach or release cannot hang a loader.
#pragma once

#include <fcntl.h>

#include <ctime>

#include "block_layout.h"

namespace gmem {

enum class LockResult {
    kTaken,      // the lock is set
    kContended,  // another description's lock is in the way
    kFailed,     // any other error, in errno
};

// One attempt to set `type` (F_RDLCK, F_WRLCK, or F_UNLCK) on the holder
// byte; an interrupted attempt is made again. Asking for another type on
// the byte this description already locks converts the lock; a failed
// conversion keeps the lock it had.
LockResult TryHolderLock(int fd, short type) noexcept;

// The lock another description holds on the holder byte: F_UNLCK (none),
// F_RDLCK (holders) or F_WRLCK (a process making the block or removing the
// name); -1 on error, in errno.
int LockHeldByOthers(int fd) noexcept;

// Drops every lock this description holds on the object.
bool UnlockAll(int fd) noexcept;

// A point on the monotonic clock after which waiting gives up.
class Deadline {
public:
    explicit Deadline(long milliseconds) noexcept;
    // A clock that cannot be read ends the wait.
    bool Passed() const noexcept;
    // The clock's errno once it could not be read; 0 while it can.
    int ClockError() const noexcept { return clock_error_; }

private:
    timespec end_ = {};
    mutable int clock_error_ = 0;
};

// Growing pauses between looks: attach and release take tens of
// microseconds, so the first is short; long waits cost little.
class Backoff {
public:
    // Pauses once; false, without pausing, once the deadline has passed.
    // (A pause cut short by a signal is a pause: the deadline bounds the
    // looking all the same.)
    bool Pause(const Deadline& deadline) noexcept;

private:
    long pause_ns_ = 20000;
};

}  // namespace gmem
