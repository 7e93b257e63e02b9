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
// (2.33, 2.28). Most calls are made through syscall() alone: each symbol
// the library imports is one more lookup for the loader at every load,
// which costs more than the call's own wrapper would save. Kept are the
// clock (read in the vDSO, without entering the kernel) and
// posix_fallocate (the C library's fallback where the file system has no
// fallocate). The structures are the kernel's own (on 32-bit x86 with
// _FILE_OFFSET_BITS=64, struct stat is the kernel's stat64, struct flock
// its flock64, and struct rlimit its rlimit64).
static_assert(sizeof(struct rlimit) == 16, "the kernel's rlimit64");
static_assert(sizeof(timespec) == 2 * sizeof(long), "the kernel's timespec of nanosleep");
#if defined(__i386__)
static_assert(sizeof(struct stat) == 96 && sizeof(struct flock) == 24, "the kernel's stat64 and flock64");
constexpr long kFstatCall = SYS_fstat64;
constexpr long kFstatatCall = SYS_fstatat64;
constexpr long kFcntlCall = SYS_fcntl64;
constexpr long kGeteuidCall = SYS_geteuid32;  // SYS_geteuid gives 16 bits
#elif defined(__x86_64__)
static_assert(sizeof(struct stat) == 144 && sizeof(struct flock) == 32, "the kernel's stat and flock");
constexpr long kFstatCall = SYS_fstat;
constexpr long kFstatatCall = SYS_newfstatat;
constexpr long kFcntlCall = SYS_fcntl;
constexpr long kGeteuidCall = SYS_geteuid;
#else
#error "the kernel's struct stat and struct flock are not known to match the C library's here"
#endif

int Fstat(int fd, struct stat* st) { return static_cast<int>(syscall(kFstatCall, fd, st)); }
int FcntlLock(int fd, int command, struct flock* lock) {
    return static_cast<int>(syscall(kFcntlCall, fd, command, lock));
}
int FcntlDupfd(int fd, int command, int lowest) { return static_cast<int>(syscall(kFcntlCall, fd, command, lowest)); }

int GetRlimit(int resource, struct rlimit* limit) {
    return static_cast<int>(syscall(SYS_prlimit64, 0, resource, nullptr, limit));
}

int Ftruncate(int fd, off_t length) {
#if defined(__i386__)
    const auto bits = static_cast<unsigned long long>(length);
    return static_cast<int>(syscall(SYS_ftruncate64, fd, static_cast<unsigned long>(bits & 0xffffffffu),
                                    static_cast<unsigned long>(bits >> 32)));
#else
    return static_cast<int>(syscall(SYS_ftruncate, fd, length));
#endif
}

void* Mmap(void* address, size_t length, int protection, int flags, int fd, off_t offset) {
#if defined(__i386__)
    // mmap2 counts the offset in 4096-byte units.
    if (offset % 4096 != 0) {
        errno = EINVAL;
        return MAP_FAILED;
    }
    return reinterpret_cast<void*>(
        syscall(SYS_mmap2, address, length, protection, flags, fd, static_cast<unsigned long>(offset / 4096)));
#else
    return reinterpret_cast<void*>(syscall(SYS_mmap, address, length, protection, flags, fd, offset));
#endif
}

int Munmap(void* address, size_t length) { return static_cast<int>(syscall(SYS_munmap, address, length)); }
int Close(int fd) { return static_cast<int>(syscall(SYS_close, fd)); }
int Nanosleep(const timespec* pause, timespec* left) {
    return static_cast<int>(syscall(SYS_nanosleep, pause, left));
}
uid_t Geteuid() { return static_cast<uid_t>(syscall(kGeteuidCall)); }
int Fchmod(int fd, mode_t mode) { return static_cast<int>(syscall(SYS_fchmod, fd, mode)); }
pid_t Getpid() { return static_cast<pid_t>(syscall(SYS_getpid)); }

// The kernel's fchmodat takes no flags; the C library emulates some.
// Only 0 is asked for.
int Fchmodat(int directory, const char* path, mode_t mode, int flags) {
    if (flags != 0) {
        errno = EINVAL;
        return -1;
    }
    return static_cast<int>(syscall(SYS_fchmodat, directory, path, mode));
}

int Madvise(void* address, size_t length, int advice) {
    return static_cast<int>(syscall(SYS_madvise, address, length, advice));
}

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
    // O_LARGEFILE, as the C library's open adds it on 32-bit systems.
    const int fd =
        static_cast<int>(syscall(SYS_open, path, flags | O_NOFOLLOW | O_CLOEXEC | O_LARGEFILE, mode));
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
    return static_cast<int>(syscall(SYS_unlink, path));
}

// What shm_open(name, O_PATH) would open, looked at without opening it,
// with the same errors.
int ShmLstat(const char* name, struct stat* st) {
    ObjectPathBuffer path;
    if (!ObjectPath(name, path)) return -1;
    return static_cast<int>(syscall(kFstatatCall, AT_FDCWD, path, st, AT_SYMLINK_NOFOLLOW));
}

int OpenReadOnly(const char* path) {
    return static_cast<int>(syscall(SYS_open, path, O_RDONLY | O_CLOEXEC | O_LARGEFILE));
}

ssize_t Read(int fd, void* buffer, size_t length) { return syscall(SYS_read, fd, buffer, length); }

int SchedGetaffinity(pid_t thread, size_t size, void* mask) {
    return static_cast<int>(syscall(SYS_sched_getaffinity, thread, size, mask));
}

constexpr LinuxSyscalls kNativeSyscalls = {
    ShmOpen, ShmUnlink, Fstat,      FcntlLock,       GetRlimit, Ftruncate, ::posix_fallocate,
    Mmap,    Munmap,    Close,      ::clock_gettime, Nanosleep, Geteuid,   Fchmod,
    Getpid,  FcntlDupfd, Fchmodat,  Madvise,   ShmLstat, OpenReadOnly, Read,
    SchedGetaffinity,
};

const LinuxSyscalls* active_syscalls = nullptr;

}  // namespace

const LinuxSyscalls& NativeLinuxSyscalls() { return kNativeSyscalls; }

const LinuxSyscalls& Sys() { return active_syscalls != nullptr ? *active_syscalls : kNativeSyscalls; }

void SetLinuxSyscalls(const LinuxSyscalls* table) { active_syscalls = table; }

}  // namespace gmem
