// What gmem knows of how the library's Linux holders count themselves: the
// one place the tool reads the library's lock layout
// (shared_block/linux/holder_count.cpp keeps it):
//
//   byte 0  every holder keeps an open-file-description (OFD) shared lock on
//           it for as long as it holds the block; a process that is making
//           the block, or removing its name as the last to leave, holds it
//           exclusively for that moment
//
// The tool only asks about these locks (F_OFD_GETLK, /proc); it never sets
// one, so looking cannot make it a holder or stand in anyone's way.
#pragma once

#include <sys/types.h>

#include <string>

namespace gmem::tool {

// Whether some process holds the holder lock on the object open at `fd`
// (any descriptor of it, read-only is enough). False also when the kernel
// cannot tell.
bool HasHolderLock(int fd);

// Whether a process is making the block or removing it right now (holds
// byte 0 exclusively).
bool IsBeingMadeOrRemoved(int fd);

// A line of /proc/locks, or a "lock:" line of /proc/PID/fdinfo/FD: whether
// it is a holder's lock on the file with device `major`:`minor` and inode
// `inode`. Lines of processes waiting for a lock ("->") are not.
bool IsHolderLockLine(const std::string& line, unsigned major, unsigned minor, ino_t inode);

// Holder locks on the object with that device and inode, in /proc/locks:
// one per holder, whoever's process it is. -1 when /proc/locks cannot be read.
int CountHolderLocks(dev_t device, ino_t inode);

}  // namespace gmem::tool
