#include "syscalls.h"

#include <unistd.h>

namespace gmem {
namespace {

// fcntl and getrlimit are declared in ways a plain pointer cannot take (a
// variadic call; a resource type of the C library's own, int in glibc's C++).
int FcntlLock(int fd, int command, struct flock* lock) { return fcntl(fd, command, lock); }
int FcntlDupfd(int fd, int command, int lowest) { return fcntl(fd, command, lowest); }
int GetRlimit(int resource, struct rlimit* limit) {
    return getrlimit(resource, limit);
}

constexpr LinuxSyscalls kNativeSyscalls = {
    ::shm_open, ::shm_unlink,    ::fstat, FcntlLock,        GetRlimit,  ::ftruncate, ::posix_fallocate,
    ::mmap,     ::munmap,        ::close, ::clock_gettime,  ::nanosleep, ::geteuid,   ::fchmod,
    ::getpid,   FcntlDupfd,      ::fchmodat,     ::madvise,
};

const LinuxSyscalls* active_syscalls = nullptr;

}  // namespace

const LinuxSyscalls& NativeLinuxSyscalls() { return kNativeSyscalls; }

const LinuxSyscalls& Sys() { return active_syscalls != nullptr ? *active_syscalls : kNativeSyscalls; }

void SetLinuxSyscalls(const LinuxSyscalls* table) { active_syscalls = table; }

}  // namespace gmem
