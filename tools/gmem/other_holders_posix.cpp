/*
 * Finds, in the process's own memory map, the object mapped at a given address, and counts the
 * holder locks on that object's device and inode, leaving out one for gmem itself.
 */
#include <sys/sysmacros.h>
#include <sys/types.h>

#include <cstdint>
#include <cstdio>
#include <fstream>
#include <string>

#include "holder_locks_posix.h"
#include "other_holders.h"

namespace gmem::tool {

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
        const int locks = CountHolderLocks(makedev(file_major, file_minor), static_cast<ino_t>(inode));
        // 3 locks give 2 others. With no lock found even gmem's own is missing, so the count says
        // nothing and the answer is -1, not 0.
        return locks < 1 ? -1 : locks - 1;
    }
    return -1;
}

}  // namespace gmem::tool
