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
    // A clock that cannot be read ends the wait. The second form also
    // gives the time it read (left alone when the clock failed).
    bool Passed() const noexcept;
    bool Passed(timespec& now) const noexcept;
    // The clock's errno once it could not be read; 0 while it can.
    int ClockError() const noexcept { return clock_error_; }

private:
    timespec end_ = {};
    mutable int clock_error_ = 0;
};

// The pauses between looks while another process holds the byte
// exclusively. Its owner's work under that lock (making the block, or
// removing the name) takes microseconds, so the looker first asks again at
// once, for 2 ms, and meets the lock's end as soon as it comes. An owner
// that outlasts that is not running: among many runnable processes it has
// its turn again only once the others have had theirs, milliseconds later,
// and asking on would only spend the looker's own turn. So the looker then
// sleeps, from 1 ms, each sleep a quarter longer than the last (a looker
// oversleeps the lock's end by at most a quarter of what it has waited,
// and the scheduler's delay): few wake-ups, since each one preempts a
// running process, the lock's next owner as likely as any. On one CPU the
// owner runs only once the looker gives the CPU up, so there the looker
// sleeps at once, from 20 µs.
class Backoff {
public:
    // Pauses once; false, without pausing, once the deadline has passed.
    // (A pause cut short by a signal is a pause: the deadline bounds the
    // looking all the same.)
    bool Pause(const Deadline& deadline) noexcept;

private:
    bool asking_ = false;          // the first pause has come
    timespec asking_until_ = {};   // ... and asks again at once until here
    long sleep_ns_ = 0;            // the next sleep; 0 while asking at once
};

}  // namespace gmem
