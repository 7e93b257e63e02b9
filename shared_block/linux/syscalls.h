// Every system call the Linux side makes, behind one table.
//
// The holder count's failure branches are reached only when a call fails,
// and most of those failures cannot be brought about from outside. So the
// Linux code calls the system only through this table, and a test in the
// same process installs a copy with some entries replaced, to fail the Nth
// call of one kind with a chosen errno, or to end the process there. Each
// entry has the system call's own signature and errno convention.
#pragma once

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/types.h>

#include <ctime>

namespace gmem {

struct LinuxSyscalls {
    int (*shm_open)(const char* name, int flags, mode_t mode);
    int (*shm_unlink)(const char* name);
    int (*fstat)(int fd, struct stat* st);
    // fcntl with a struct flock: F_OFD_GETLK and F_OFD_SETLK.
    int (*fcntl_lock)(int fd, int command, struct flock* lock);
    int (*getrlimit)(int resource, struct rlimit* limit);
    int (*ftruncate)(int fd, off_t length);
    // posix_fallocate's convention: the error number, 0 on success.
    int (*posix_fallocate)(int fd, off_t offset, off_t length);
    void* (*mmap)(void* address, size_t length, int protection, int flags, int fd, off_t offset);
    int (*munmap)(void* address, size_t length);
    int (*close)(int fd);
    int (*clock_gettime)(clockid_t clock, timespec* now);
    int (*nanosleep)(const timespec* pause, timespec* left);
    uid_t (*geteuid)();
    int (*fchmod)(int fd, mode_t mode);
    pid_t (*getpid)();
    // fcntl with an int: F_DUPFD_CLOEXEC.
    int (*fcntl_dupfd)(int fd, int command, int lowest);
    int (*fchmodat)(int directory, const char* path, mode_t mode, int flags);
    int (*madvise)(void* address, size_t length, int advice);
    // The status of what is at a shared-memory object's name, the name
    // itself if it is a symbolic link (lstat of the object's file).
    int (*shm_lstat)(const char* name, struct stat* st);
    // open(path, O_RDONLY | O_CLOEXEC) and read: /proc/self/maps, in a
    // fork child.
    int (*open_read_only)(const char* path);
    ssize_t (*read)(int fd, void* buffer, size_t length);
    // The kernel's sched_getaffinity: the CPUs this thread may run on, as a
    // mask of `size` bytes at `mask`; the mask's length in bytes, or -1.
    int (*sched_getaffinity)(pid_t thread, size_t size, void* mask);
};

// The system's own calls.
const LinuxSyscalls& NativeLinuxSyscalls();

// The table in use: the native one unless a test installed another.
const LinuxSyscalls& Sys();

// Installs `table` (kept by pointer, so it must outlive its use); nullptr
// goes back to the native table. For tests, as SetBlockPlatform is.
void SetLinuxSyscalls(const LinuxSyscalls* table);

}  // namespace gmem
