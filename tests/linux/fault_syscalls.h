// A system-call table for the Linux holder count (linux/syscalls.h) that
// fails one chosen call with an errno, or ends the process there as a kill
// would, can stop the process (SIGSTOP) around a call, and can record the
// calls in order; its clock runs
// fast, so no wait of the library's takes the real 5 seconds. One state per
// forked process.
#pragma once

#include <sys/types.h>

#include <ctime>

#include "syscalls.h"

namespace gmem::linux_test {

// What the fault table tells apart. Lock calls are told apart by what they
// do on the holder byte (a shared lock taken while holding it exclusively
// is the downgrade); any other lock is kOtherLock.
enum class Call {
    kNone, kShmOpen, kShmUnlink, kFstat, kGetLock, kLockShared, kLockExclusive, kDowngrade,
    kUnlock, kOtherLock, kGetRlimit, kFtruncate, kFallocate, kMmap, kMunmap, kClose, kClock,
    kSleep, kFchmod, kDupFd, kFchmodat, kMadvise, kShmLstat, kCount
};

// Its name, for a test's trace.
const char* CallName(Call call);

constexpr int kEndHere = -1;  // the process ends at the call, as a kill would end it
constexpr int kEndedStatus = 77;

struct Fault {
    Call call = Call::kNone;
    int occurrence = 1;  // the Nth call of that kind in the phase
    int error = 0;       // errno, or kEndHere
};

// What the table does in this process.
struct FaultState {
    Fault armed;
    Call stop_before = Call::kNone;  // the process stops (SIGSTOP) before this call
    Call stop_after = Call::kNone;   // ... or right after this one
    // The next exclusive lock meets another's lock (EAGAIN, not counted as
    // a call), as a holder's conversion would beside another one leaving.
    bool contend_next_exclusive = false;
    // The process forks right after this call (lock calls and munmap), as
    // another thread's fork() could come in there: the child runs
    // `in_fork_child` and then waits to be killed, never going back into
    // the library; this process goes on once the child has returned from it.
    Call fork_after = Call::kNone;
    void (*in_fork_child)() = nullptr;
    int seen[static_cast<int>(Call::kCount)] = {};
    bool fired = false;
    bool exclusive[1024] = {};  // which descriptors hold the holder byte exclusively
    timespec now = {1000, 0};
    // While set, each call is added to `trace`, in order.
    bool recording = false;
    Call trace[64] = {};
    int traced = 0;
};
extern FaultState fault_state;

// Arms `fault` and forgets what earlier calls were counted.
void Arm(const Fault& fault);

// Forwards to the system's calls except where `fault_state` says otherwise.
extern const LinuxSyscalls kFaultTable;

}  // namespace gmem::linux_test
