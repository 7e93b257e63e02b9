#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/types.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>

#include "block_layout.h"
#include "block_look.h"
#include "directory.h"
#include "observer.h"

namespace gmem::observer {
namespace {

// The library's descriptor of the object with that device and inode in
// this process; -1 when there is none.
int HolderDescriptor(dev_t device, ino_t inode) {
    Directory fds("/proc/self/fd");
    while (const dirent* entry = fds.Next()) {
        if (entry->d_name[0] == '.') continue;
        const int fd = std::atoi(entry->d_name);
        struct stat st;
        if (fd == fds.Fd() || fstat(fd, &st) != 0) continue;
        if (st.st_dev == device && st.st_ino == inode) return fd;
    }
    return -1;
}

}  // namespace

std::string BlockPlace() { return BlockPath(); }

BlockLook LookAtBlock() {
    BlockLook look;
    // O_RDONLY, no O_CREAT: a missing block stays missing.
    const int fd = shm_open(BlockObjectName().c_str(), O_RDONLY | O_CLOEXEC, 0);
    if (fd < 0) {
        if (errno != ENOENT) {
            look.state = BlockState::kUnreadable;
            look.problem = "cannot open " + BlockPath() + ": " + std::strerror(errno);
        }
        return look;
    }
    struct stat st;
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        look.state = BlockState::kUnreadable;
        look.problem = BlockPath() + " is not a regular file, so not a block";
        close(fd);
        return look;
    }
    // pread, not a mapping: a loader that finds no live holder cuts the
    // object to 0 bytes before it grows it again, and a mapping would then
    // fault. Bytes past a shorter object stay 0.
    std::size_t done = 0;
    while (done < look.bytes.size()) {
        const ssize_t got = pread(fd, look.bytes.data() + done, look.bytes.size() - done,
                                  static_cast<off_t>(done));
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) {
            look.state = BlockState::kUnreadable;
            look.problem = "cannot read " + BlockPath() + ": " + std::strerror(errno);
            close(fd);
            return look;
        }
        if (got == 0) break;
        done += static_cast<std::size_t>(got);
    }
    look.state = HasHolderLock(fd) ? BlockState::kHeld : BlockState::kNoLiveHolder;
    close(fd);
    return look;
}

int OtherHolders(const void* block) {
    // The object behind the library's own mapping: the one gmem would write to.
    const auto address = reinterpret_cast<std::uintptr_t>(block);
    std::ifstream maps("/proc/self/maps");
    for (std::string line; std::getline(maps, line);) {
        unsigned long long start = 0, end = 0, inode = 0;
        unsigned file_major = 0, file_minor = 0;
        if (std::sscanf(line.c_str(), "%llx-%llx %*s %*s %x:%x %llu", &start, &end, &file_major, &file_minor,
                        &inode) != 5) {
            continue;
        }
        if (address < start || address >= end) continue;
        if (inode == 0) return -1;
        const dev_t device = makedev(file_major, file_minor);
        const int own = HolderDescriptor(device, inode);
        if (own < 0) {
            const int locks = CountHolderLocks(device, inode);
            return locks < 1 ? -1 : locks - 1;
        }
        // Asked through the library's own description, the kernel leaves
        // out that description's lock and tells exactly whether any other
        // stands, whatever the rest of the machine's locks do meanwhile.
        const int held = gmem_holder_lock_held(own, gmem_fcntl_lock);
        if (held < 0) return -1;
        if (!gmem_holder_lock_is_held(held)) return 0;
        const int locks = CountHolderLocks(device, inode);
        return locks > 1 ? locks - 1 : 1;
    }
    return -1;
}

}  // namespace gmem::observer
