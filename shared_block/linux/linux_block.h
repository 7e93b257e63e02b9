// What this process holds of the block on Linux: the record the block's
// handle points to, and where the process is with it, for a fork that
// another thread may make at any moment. The table's functions and the
// fork handler work on them.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>

#include "attacher_mark.h"
#include "holder_count.h"

namespace gmem {

struct LinuxBlock {
    AttachedObject object;  // the descriptor holding our shared lock, and which object
    char object_name[kObjectNameCapacity] = {};
    std::uint32_t requested_size = 0;
    void* view = nullptr;
    std::size_t view_length = 0;
    AttacherMark attacher;  // with object.process: which process attached
};

// Where the process is with the block. The thread that loads or unloads
// writes the record; a fork in another thread reads it only where it is
// whole and no longer written (kHolding, kLeft), which the phase, stored
// after the record, tells.
enum class BlockPhase {
    kNone,       // no attach yet in this load of the library
    kAttaching,  // opening and locking, or mapping: a child holds nothing of it
    kHolding,    // the view is mapped: a child holds the block too
    kLeft,       // the view is going or gone: a child holds nothing of it
};

struct ForkView {
    std::atomic<BlockPhase> phase{BlockPhase::kNone};
    // kAttaching: the attach's open descriptor, or -1 while it has none
    // (set after each open, cleared before each close).
    std::atomic<int> attaching_fd{-1};
    // Set when a fork could not give the child a description of its own:
    // parent and child then share one description, and with it one lock,
    // so neither may unlock it or take it for a count of its own. Both
    // leave by closing only, and the name is left for the next process that
    // finds no holder, which resets it, as after a kill.
    std::atomic<bool> shares_description{false};
};

// The one block this process can hold (there is one per process).
LinuxBlock& TheBlock() noexcept;
ForkView& TheForkView() noexcept;

// Registers the fork handler; once per load of the library (glibc forgets
// a library's handlers when it is unloaded).
void InstallForkHandler() noexcept;

}  // namespace gmem
