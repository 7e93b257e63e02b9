#include "ofd_lock.h"

#include <cerrno>
#include <cstddef>

#include "syscalls.h"

namespace gmem {
namespace {

constexpr long kNanosecondsPerSecond = 1000000000L;

bool Before(const timespec& a, const timespec& b) {
    return a.tv_sec < b.tv_sec || (a.tv_sec == b.tv_sec && a.tv_nsec < b.tv_nsec);
}

// `t` plus `seconds` and `nanoseconds` (under a second).
timespec Later(timespec t, long seconds, long nanoseconds) {
    t.tv_sec += seconds;
    t.tv_nsec += nanoseconds;
    if (t.tv_nsec >= kNanosecondsPerSecond) {
        t.tv_sec += 1;
        t.tv_nsec -= kNanosecondsPerSecond;
    }
    return t;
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
    return gmem_holder_lock_held(fd, Sys().fcntl_lock);
}

bool UnlockAll(int fd) noexcept {
    // A length of 0 reaches to the end of the file, however far it grows.
    struct flock lock = gmem_holder_lock(F_UNLCK);
    lock.l_len = 0;
    return Sys().fcntl_lock(fd, F_OFD_SETLK, &lock) == 0;
}

Deadline::Deadline(long milliseconds) noexcept {
    timespec now;
    if (Sys().clock_gettime(CLOCK_MONOTONIC, &now) != 0) {
        clock_error_ = errno;
        return;
    }
    end_ = Later(now, milliseconds / 1000, (milliseconds % 1000) * 1000000L);
}

bool Deadline::Passed() const noexcept {
    timespec now;
    return Passed(now);
}

bool Deadline::Passed(timespec& now) const noexcept {
    if (clock_error_ != 0) return true;
    if (Sys().clock_gettime(CLOCK_MONOTONIC, &now) != 0) {
        clock_error_ = errno;
        return true;
    }
    return !Before(now, end_);
}

namespace {

// Whether this thread may run on one CPU alone: there, asking again keeps
// the owner from running until the looker's turn ends. A mask that cannot
// be read counts as more than one.
bool OnOneCpu() noexcept {
    unsigned long long mask[16] = {};  // 1024 CPUs, as cpu_set_t
    const int length = Sys().sched_getaffinity(0, sizeof mask, mask);
    if (length <= 0) return false;
    // One bit set in all: one word that is not 0, a power of two. (No
    // counting of bits: that is a call into libgcc on plain x86.)
    int words_set = 0;
    bool one_bit = false;
    for (std::size_t word = 0; word * sizeof mask[0] < static_cast<std::size_t>(length); ++word) {
        if (mask[word] == 0) continue;
        ++words_set;
        one_bit = (mask[word] & (mask[word] - 1)) == 0;
    }
    return words_set == 1 && one_bit;
}

}  // namespace

bool Backoff::Pause(const Deadline& deadline) noexcept {
    constexpr long kAskAtOnceNs = 2000000;
    constexpr long kFirstSleepNs = 1000000;
    constexpr long kFirstSleepOnOneCpuNs = 20000;
    constexpr long kLongestSleepNs = 10000000;
    timespec now;
    if (deadline.Passed(now)) return false;
    if (!asking_) {
        asking_ = true;
        if (OnOneCpu()) {
            sleep_ns_ = kFirstSleepOnOneCpuNs;
        } else {
            asking_until_ = Later(now, 0, kAskAtOnceNs);
        }
    }
    if (sleep_ns_ == 0) {
        if (Before(now, asking_until_)) return true;
        sleep_ns_ = kFirstSleepNs;
    }
    const timespec pause = {0, sleep_ns_};
    Sys().nanosleep(&pause, nullptr);
    sleep_ns_ = sleep_ns_ + sleep_ns_ / 4 < kLongestSleepNs ? sleep_ns_ + sleep_ns_ / 4 : kLongestSleepNs;
    return true;
}

}  // namespace gmem
