/*
 * Stands between the library and the system's calls. Each wrapper first passes its kind of call to
 * Inject, which records it, may stop the process, and decides whether it fails or ends the
 * process; otherwise the wrapper forwards to the native table. Lock calls are first sorted by
 * their effect on the holder byte, using a per-descriptor record that FcntlLock and Close keep up
 * to date. The clock and the sleep never reach the system: they move a counter. All of it is
 * steered through `fault_state`, to be set before the calls it concerns.
 */
#include "fault_syscalls.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cerrno>
#include <iterator>

namespace gmem::linux_test {

FaultState fault_state;

const char* CallName(Call call) {
    // Indexed by Call, so a new call needs its name at the same position. kCount has none and must
    // not be passed. The call path tests compare these names with the model's steps, spaces turned
    // into underscores.
    static const char* const kNames[] = {
        "none", "shm_open", "shm_unlink", "fstat", "getlk", "lock shared", "lock exclusive",
        "downgrade", "unlock", "other lock", "getrlimit", "ftruncate", "fallocate", "mmap",
        "munmap", "close", "clock", "sleep", "fchmod", "dupfd", "fchmodat", "madvise", "shm_lstat"};
    return kNames[static_cast<int>(call)];
}

// Occurrences count from here. The stops, the fork, the trace, the lock record and the clock stay
// as they were.
void Arm(const Fault& fault) {
    fault_state.armed = fault;
    for (int& n : fault_state.seen) n = 0;
    fault_state.fired = false;
}

namespace {

const LinuxSyscalls& Real() { return NativeLinuxSyscalls(); }

// True when this call is to fail (errno set); does not return when the
// process is to end here.
bool Inject(Call call) {
    // Recorded before any failure, so a failing call is in the trace as well. Calls past the 64
    // entries are dropped.
    if (fault_state.recording && fault_state.traced < static_cast<int>(std::size(fault_state.trace))) {
        fault_state.trace[fault_state.traced++] = call;
    }
    if (call == fault_state.stop_before) {
        // Cleared before the stop, so that after SIGCONT this call goes ahead and later ones do
        // not stop.
        fault_state.stop_before = Call::kNone;
        raise(SIGSTOP);
    }
    // Only the armed kind is counted, and it fails once: with occurrence 2 the first call passes,
    // the second fails, and the third, counted as 3, passes.
    if (call != fault_state.armed.call || ++fault_state.seen[static_cast<int>(call)] != fault_state.armed.occurrence) {
        return false;
    }
    fault_state.fired = true;
    // _exit runs no exit handlers or destructors; the kernel alone closes the descriptors, as
    // after a kill.
    if (fault_state.armed.error == kEndHere) _exit(kEndedStatus);
    errno = fault_state.armed.error;
    return true;
}

void After(Call call) {
    if (call != fault_state.fork_after) return;
    // Cleared before the fork, so calls made by `in_fork_child` do not fork again.
    fault_state.fork_after = Call::kNone;
    int started[2];
    if (pipe2(started, O_CLOEXEC) != 0) _exit(2);
    const pid_t child = fork();
    if (child < 0) _exit(2);
    if (child == 0) {
        close(started[0]);
        if (fault_state.in_fork_child != nullptr) fault_state.in_fork_child();
        close(started[1]);
        // Until it is killed the child keeps its inherited descriptors, and with them the locks on
        // their open file descriptions.
        for (;;) pause();
    }
    // The child writes nothing: closing its end is the signal. This copy must go first, or the
    // read would never end.
    close(started[1]);
    char c;
    ssize_t n;
    while ((n = read(started[0], &c, 1)) > 0 || (n < 0 && errno == EINTR)) {
    }
    close(started[0]);
}

// From 1000 s and 950000000 ns, adding 100000000 gives 1050000000 ns, which carries to 1001 s and
// 50000000 ns. The seconds must take the carry before the last line cuts it off.
void Advance(long nanoseconds) {
    fault_state.now.tv_nsec += nanoseconds % 1000000000L;
    fault_state.now.tv_sec += nanoseconds / 1000000000L + fault_state.now.tv_nsec / 1000000000L;
    fault_state.now.tv_nsec %= 1000000000L;
}

Call LockCall(int fd, int command, const struct flock* lock) {
    // The order matters: queries and unlocks are named whatever their range, and only then is the
    // range held against the holder byte, offset 0 and length 1.
    if (command == F_OFD_GETLK) return Call::kGetLock;
    if (lock->l_type == F_UNLCK) return Call::kUnlock;
    if (lock->l_start != 0 || lock->l_len != 1) return Call::kOtherLock;
    if (lock->l_type == F_WRLCK) return Call::kLockExclusive;
    return fd >= 0 && fd < 1024 && fault_state.exclusive[fd] ? Call::kDowngrade : Call::kLockShared;
}

int FcntlLock(int fd, int command, struct flock* lock) {
    const Call call = LockCall(fd, command, lock);
    // Comes before Inject, so this refusal is neither recorded nor counted.
    if (call == Call::kLockExclusive && fault_state.contend_next_exclusive) {
        fault_state.contend_next_exclusive = false;
        errno = EAGAIN;
        return -1;
    }
    if (Inject(call)) return -1;
    const int result = Real().fcntl_lock(fd, command, lock);
    After(call);
    if (result == 0 && command == F_OFD_SETLK && fd >= 0 && fd < 1024) {
        // A length of 0 reaches to the end of the file, so such an unlock frees the holder byte
        // too.
        const bool whole = lock->l_start == 0 && lock->l_len == 0;
        if (call == Call::kLockExclusive) fault_state.exclusive[fd] = true;
        if (call == Call::kLockShared || call == Call::kDowngrade || (call == Call::kUnlock && whole)) {
            fault_state.exclusive[fd] = false;
        }
        if (call == Call::kUnlock && lock->l_start == 0 && lock->l_len == 1) fault_state.exclusive[fd] = false;
    }
    return result;
}

int ShmOpen(const char* name, int flags, mode_t mode) {
    return Inject(Call::kShmOpen) ? -1 : Real().shm_open(name, flags, mode);
}
int ShmUnlink(const char* name) {
    if (Inject(Call::kShmUnlink)) return -1;
    const int result = Real().shm_unlink(name);
    // By now the name is gone, so others can act on its absence while this process is stopped.
    if (fault_state.stop_after == Call::kShmUnlink) {
        fault_state.stop_after = Call::kNone;
        raise(SIGSTOP);
    }
    return result;
}
int Fstat(int fd, struct stat* st) { return Inject(Call::kFstat) ? -1 : Real().fstat(fd, st); }
int GetRlimit(int resource, struct rlimit* limit) {
    return Inject(Call::kGetRlimit) ? -1 : Real().getrlimit(resource, limit);
}
int Ftruncate(int fd, off_t length) { return Inject(Call::kFtruncate) ? -1 : Real().ftruncate(fd, length); }
int Fallocate(int fd, off_t offset, off_t length) {
    // posix_fallocate returns its error number instead of -1 with errno.
    return Inject(Call::kFallocate) ? fault_state.armed.error : Real().posix_fallocate(fd, offset, length);
}
void* Mmap(void* address, size_t length, int protection, int flags, int fd, off_t offset) {
    if (Inject(Call::kMmap)) return MAP_FAILED;
    void* const view = Real().mmap(address, length, protection, flags, fd, offset);
    After(Call::kMmap);
    return view;
}
int Munmap(void* address, size_t length) {
    if (Inject(Call::kMunmap)) return -1;
    const int result = Real().munmap(address, length);
    After(Call::kMunmap);
    return result;
}
int Close(int fd) {
    if (Inject(Call::kClose)) return -1;
    // The number can be reused for another file, where a mark left behind would make a first
    // shared lock look like a downgrade.
    if (fd >= 0 && fd < 1024) fault_state.exclusive[fd] = false;
    return Real().close(fd);
}
int Fchmod(int fd, mode_t mode) { return Inject(Call::kFchmod) ? -1 : Real().fchmod(fd, mode); }
int FcntlDupfd(int fd, int command, int lowest) {
    return Inject(Call::kDupFd) ? -1 : Real().fcntl_dupfd(fd, command, lowest);
}
int Fchmodat(int directory, const char* path, mode_t mode, int flags) {
    return Inject(Call::kFchmodat) ? -1 : Real().fchmodat(directory, path, mode, flags);
}
int Madvise(void* address, size_t length, int advice) {
    return Inject(Call::kMadvise) ? -1 : Real().madvise(address, length, advice);
}
int ShmLstat(const char* name, struct stat* st) {
    return Inject(Call::kShmLstat) ? -1 : Real().shm_lstat(name, st);
}
int ClockGettime(clockid_t, timespec* now) {
    if (Inject(Call::kClock)) return -1;
    // A wait of 5 seconds is thus over after at most 50 looks.
    Advance(100000000L);  // every look at the clock costs a tenth of a second
    *now = fault_state.now;
    return 0;
}
int Nanosleep(const timespec* pause, timespec*) {
    if (Inject(Call::kSleep)) return -1;
    Advance(pause->tv_sec * 1000000000L + pause->tv_nsec);
    return 0;
}

}  // namespace

// Entries go by position and must follow the order of LinuxSyscalls' fields. Those taken from the
// native table are neither recorded nor made to fail.
const LinuxSyscalls kFaultTable = {
    ShmOpen, ShmUnlink, Fstat, FcntlLock, GetRlimit, Ftruncate, Fallocate,
    Mmap,    Munmap,    Close, ClockGettime, Nanosleep, NativeLinuxSyscalls().geteuid,
    Fchmod, NativeLinuxSyscalls().getpid, FcntlDupfd, Fchmodat, Madvise, ShmLstat,
    NativeLinuxSyscalls().open_read_only, NativeLinuxSyscalls().read, NativeLinuxSyscalls().sched_getaffinity,
};

}  // namespace gmem::linux_test
