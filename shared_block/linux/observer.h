// The Linux block seen from outside, without holding it: what gmem and the
// tests ask of the object /dev/shm/Gmem-<euid>. Only gmem_observer is built
// from this; the library never links it. Nothing here loads libgmem, sets
// a lock or creates, resets or removes the object, so looking cannot make
// a process a holder or stand in anyone's way. The library's own rules and
// lock layout come from block_layout.h.
#pragma once

#include <sys/stat.h>
#include <sys/types.h>

#include <string>
#include <vector>

namespace gmem::observer {

// The object's name for this process's effective user ("/Gmem-1000"), and
// its file ("/dev/shm/Gmem-1000").
std::string BlockObjectName();
std::string BlockPath();

// What the holder lock on the object open at `fd` says: a live holder (or
// a maker or remover) has it; a process is making the block or removing
// it right now. False also when the kernel cannot tell.
bool HasHolderLock(int fd);
bool IsBeingMadeOrRemoved(int fd);

// A line of /proc/locks, or a "lock:" line of /proc/PID/fdinfo/FD: whether
// it is a holder's lock on the file with device `major`:`minor` and inode
// `inode`. Lines of processes waiting for a lock ("->") are not.
bool IsHolderLockLine(const std::string& line, unsigned major, unsigned minor, ino_t inode);

// Holder locks on the object with that device and inode, in /proc/locks:
// one per holder, whoever's process it is. -1 when /proc/locks cannot be
// read; kLocksUnsteady when no two reads in a row agree. The kernel writes
// /proc/locks a page at a time, walking a list that other processes change
// in between, so one read alone can show a lock twice or not at all.
constexpr int kLocksUnsteady = -2;
int CountHolderLocks(dev_t device, ino_t inode);

// A process of this user that uses the object (other than this one).
struct Process {
    long pid = 0;
    std::string name;     // its comm
    bool holder = false;  // a descriptor of the object with the holder lock
    std::vector<int> holder_fds;  // ... which ones
    bool open = false;    // a descriptor of the object
    bool mapped = false;  // the object mapped
};

// What is at the block's name.
struct Inspection {
    enum class State {
        kAbsent,      // no object: the next loader makes the block
        kUnopenable,  // there, but this user cannot open it (open_error)
        kObject,      // an object: the fields below
    };
    State state = State::kAbsent;
    int open_error = 0;
    struct stat object = {};  // size, owner, mode
    bool held = false;        // a live holder has it
    bool changing = false;    // a process is making or removing it right now
    // Holders: those this user may look into counted by their open file
    // descriptions, and those /proc/locks, read steadily, shows beside
    // them; -1: unreadable.
    int holder_locks = -1;
    // The holders' descriptions among `processes`; -1 when the kernel
    // cannot compare descriptors (kcmp).
    int holder_descriptions = -1;
    // Why the library would refuse it, in its own words ("it is open to
    // group or others"); "" when it would use it.
    std::string refusal;
    // Why the library would refuse its size (gmem_size_refusal), when the
    // object itself is one it would take; "" when not. A size other than
    // the block's without this is one being made, or not the library's.
    std::string size_refusal;
    std::vector<Process> processes;  // those this user may look into
};

Inspection Inspect();

// With no object at the name: this user's processes that still map a
// block whose name was removed ("/dev/shm/Gmem-1000 (deleted)" in their
// maps), as logind's RemoveIPC does when the user's last session ends.
std::vector<Process> HoldersOfUnnamedBlock();

}  // namespace gmem::observer
