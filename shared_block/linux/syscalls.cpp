#include "syscalls.h"

#include <limits.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>

#include "block_layout.h"

namespace gmem {
namespace {

// Every entry is reached through a symbol that each C library the library
// runs on has had since glibc 2.17, so a build on a newer system loads on
// an older one: no shm_open (in libc only from 2.34), no fstat or fcntl64
// (2.33, 2.28). Where the C library's own name is newer, the system call is
// made directly; the structures are the kernel's own there (on 32-bit x86
// with _FILE_OFFSET_BITS=64, struct stat is the kernel's stat64 and struct
// flock its flock64).
#if defined(__i386__)
static_assert(sizeof(struct stat) == 96 && sizeof(struct flock) == 24, "the kernel's stat64 and flock64");
constexpr long kFstatCall = SYS_fstat64;
constexpr long kFcntlCall = SYS_fcntl64;
#elif defined(__x86_64__)
static_assert(sizeof(struct stat) == 144 && sizeof(struct flock) == 32, "the kernel's stat and flock");
constexpr long kFstatCall = SYS_fstat;
constexpr long kFcntlCall = SYS_fcntl;
#else
#error "the kernel's struct stat and struct flock are not known to match the C library's here"
#endif

int Fstat(int fd, struct stat* st) { return static_cast<int>(syscall(kFstatCall, fd, st)); }
int FcntlLock(int fd, int command, struct flock* lock) {
    return static_cast<int>(syscall(kFcntlCall, fd, command, lock));
}
int FcntlDupfd(int fd, int command, int lowest) { return static_cast<int>(syscall(kFcntlCall, fd, command, lowest)); }

// getrlimit is declared in a way a plain pointer cannot take (a resource
// type of the C library's own, int in glibc's C++).
int GetRlimit(int resource, struct rlimit* limit) { return getrlimit(resource, limit); }

// A POSIX shared-memory object is the file of its name, without the
// leading '/', in the tmpfs at GMEM_SHM_DIRECTORY: opened as shm_open
// opens it, never through a symbolic link, closed on exec ("." and ".."
// name directories, which the open refuses). `path` gets the file's path;
// false, with errno, for a name no object can have.
constexpr char kDirectory[] = GMEM_SHM_DIRECTORY "/";
constexpr std::size_t kDirectoryLength = sizeof kDirectory - 1;
using ObjectPathBuffer = char[kDirectoryLength + NAME_MAX + 1];

bool ObjectPath(const char* name, ObjectPathBuffer& path) {
    while (*name == '/') ++name;
    std::size_t length = 0;
    while (name[length] != '\0') {
        if (name[length] == '/') {
            errno = EINVAL;
            return false;
        }
        ++length;
    }
    if (length == 0) {
        errno = EINVAL;
        return false;
    }
    if (length > NAME_MAX) {
        errno = ENAMETOOLONG;
        return false;
    }
    for (std::size_t i = 0; i < kDirectoryLength; ++i) path[i] = kDirectory[i];
    for (std::size_t i = 0; i <= length; ++i) path[kDirectoryLength + i] = name[i];
    return true;
}

int ShmOpen(const char* name, int flags, mode_t mode) {
    ObjectPathBuffer path;
    if (!ObjectPath(name, path)) return -1;
    const int fd = open(path, flags | O_NOFOLLOW | O_CLOEXEC, mode);
    // A directory at the name is no object: shm_open's own error for it.
    if (fd < 0 && errno == EISDIR) errno = EINVAL;
    return fd;
}

// No name that is not an object's names one to remove: ENOENT, as
// shm_unlink says.
int ShmUnlink(const char* name) {
    ObjectPathBuffer path;
    if (!ObjectPath(name, path)) {
        if (errno == EINVAL) errno = ENOENT;
        return -1;
    }
    return unlink(path);
}

constexpr LinuxSyscalls kNativeSyscalls = {
    ShmOpen, ShmUnlink,  Fstat,      FcntlLock,       GetRlimit,   ::ftruncate, ::posix_fallocate,
    ::mmap,  ::munmap,   ::close,    ::clock_gettime, ::nanosleep, ::geteuid,   ::fchmod,
    ::getpid, FcntlDupfd, ::fchmodat, ::madvise,
};

const LinuxSyscalls* active_syscalls = nullptr;

}  // namespace

const LinuxSyscalls& NativeLinuxSyscalls() { return kNativeSyscalls; }

const LinuxSyscalls& Sys() { return active_syscalls != nullptr ? *active_syscalls : kNativeSyscalls; }

void SetLinuxSyscalls(const LinuxSyscalls* table) { active_syscalls = table; }

}  // namespace gmem
