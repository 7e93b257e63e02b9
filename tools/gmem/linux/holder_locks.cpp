#include "linux/holder_locks.h"

#include <fcntl.h>
#include <sys/sysmacros.h>

#include <cstdio>
#include <fstream>
#include <sstream>

#include "block_layout.h"

namespace gmem::tool {
namespace {

// Whether another description's lock on the holder byte would stand in the
// way of a lock of `type`: any lock for F_WRLCK, an exclusive one for F_RDLCK.
bool LockedAgainst(int fd, short type) {
    struct flock lock = gmem_holder_lock(type);
    return fcntl(fd, F_OFD_GETLK, &lock) == 0 && lock.l_type != F_UNLCK;
}

}  // namespace

bool HasHolderLock(int fd) { return LockedAgainst(fd, F_WRLCK); }

bool IsBeingMadeOrRemoved(int fd) { return LockedAgainst(fd, F_RDLCK); }

// "N: OFDLCK ADVISORY  READ -1 fe:00:10952737 0 0", in fdinfo after "lock:\t".
bool IsHolderLockLine(const std::string& line, unsigned major, unsigned minor, ino_t inode) {
    std::istringstream in(line.rfind("lock:", 0) == 0 ? line.substr(5) : line);
    std::string number, kind, advisory, type, pid, file, start, end;
    if (!(in >> number >> kind)) return false;
    if (kind == "->") return false;
    if (!(in >> advisory >> type >> pid >> file >> start >> end)) return false;
    unsigned file_major = 0, file_minor = 0;
    unsigned long long file_inode = 0;
    char rest = 0;
    if (std::sscanf(file.c_str(), "%x:%x:%llu%c", &file_major, &file_minor, &file_inode, &rest) != 3) return false;
    const std::string byte = std::to_string(GMEM_HOLDER_BYTE);
    return kind == "OFDLCK" && type == "READ" && file_major == major && file_minor == minor &&
           file_inode == static_cast<unsigned long long>(inode) && start == byte && end == byte;
}

int CountHolderLocks(dev_t device, ino_t inode) {
    std::ifstream locks("/proc/locks");
    if (!locks) return -1;
    int count = 0;
    for (std::string line; std::getline(locks, line);) {
        count += IsHolderLockLine(line, major(device), minor(device), inode);
    }
    return count;
}

}  // namespace gmem::tool
