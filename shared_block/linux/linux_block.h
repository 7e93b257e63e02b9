// What this process holds of the block on Linux: the record the block's
// handle points to. The table's functions and the fork handler work on it.
#pragma once

#include <cstddef>
#include <cstdint>

#include "holder_count.h"

namespace gmem {

struct LinuxBlock {
    AttachedObject object;  // the descriptor holding our shared lock, and which object
    char object_name[kObjectNameCapacity] = {};
    std::uint32_t requested_size = 0;
    void* view = nullptr;
    std::size_t view_length = 0;
    // Set when a fork could not give the child a description of its own:
    // parent and child then share one description, and with it one lock,
    // so neither may unlock it or take it for a count of its own. Both
    // leave by closing only, and the name is left for the next process that
    // finds no holder, which resets it, as after a kill.
    bool shares_description = false;
};

// The one block this process can hold (there is one per process), or null
// while it holds none.
LinuxBlock* AttachedBlock() noexcept;

// Registers the fork handler; once per load of the library (glibc forgets
// a library's handlers when it is unloaded).
void InstallForkHandler() noexcept;

}  // namespace gmem
