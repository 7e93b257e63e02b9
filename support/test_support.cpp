/*
 * Holds a line-by-line conversation with a helper process, and on POSIX names the block's object,
 * reads the clock and queries locks. StartHolder sends "load" and EndHolder later sends "unload"
 * and then "exit" to the same ChildProcess, so the two calls belong in that order. The lock
 * queries only ask whether a lock is held and take none themselves.
 */
#include "test_support.h"

#ifndef _WIN32
#include <fcntl.h>
#include <time.h>
#include <unistd.h>

#include "block_layout.h"
#include "observer.h"
#endif

namespace gmem::support {

std::string HelperProgram() { return SiblingProgram("test_helper"); }

std::unique_ptr<ChildProcess> StartHolder(std::string& loaded, const std::string& program,
                                          const std::vector<std::string>& args) {
    std::unique_ptr<ChildProcess> holder = ChildProcess::Start(program, args);
    loaded = holder ? holder->Request("load") : std::string();
    return holder;
}

// `holder` must not be null here, since it is used unchecked; a caller tests what StartHolder
// returned first.
int EndHolder(std::unique_ptr<ChildProcess>& holder, std::string& unloaded) {
    unloaded = holder->Request("unload");
    holder->Send("exit");
    const int status = holder->Wait();
    holder.reset();
    return status;
}

#ifndef _WIN32
std::string BlockObjectName(uid_t uid) {
    char name[GMEM_OBJECT_NAME_CAPACITY];
    return gmem_object_name(name, sizeof name, GMEM_BLOCK_NAME, uid) ? name : "";
}
std::string BlockObjectPath(uid_t uid) { return GMEM_SHM_DIRECTORY + BlockObjectName(uid); }
std::string BlockObjectPath() { return gmem::observer::BlockPath(); }

std::uint64_t Now() {
    timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<std::uint64_t>(now.tv_sec) * 1000000000u + static_cast<std::uint64_t>(now.tv_nsec);
}

bool OfdLockConflicts(int fd, short type, off_t start, off_t length) {
    struct flock lock = gmem_holder_lock(type);
    lock.l_start = start;
    lock.l_len = length;
    // F_OFD_GETLK writes its answer over `lock`: l_type becomes F_UNLCK when nothing conflicts,
    // otherwise it describes the lock in the way.
    return fcntl(fd, F_OFD_GETLK, &lock) == 0 && lock.l_type != F_UNLCK;
}

bool HolderByteLocked(const std::string& path) {
    // O_NOFOLLOW makes the open fail when the last part of `path` is a symbolic link, which then
    // counts as not locked.
    const int fd = open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) return false;
    const bool locked = gmem_holder_lock_is_held(gmem_holder_lock_held(fd, gmem_fcntl_lock)) != 0;
    close(fd);
    return locked;
}
#endif

}  // namespace gmem::support
