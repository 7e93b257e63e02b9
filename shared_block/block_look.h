// The observer's look at the block's bytes, the same on every platform
// (each platform's folder has its block_look.cpp): the existing object
// (Linux) or section (Windows) opened for reading only, its bytes copied
// and closed again, never created, reset or removed, and on Linux no lock
// taken, so no loader counts the look. gmem dump and watch show it; write
// and fill check it first.
#pragma once

#include <array>
#include <cstddef>
#include <string>

#include <gmem.h>

namespace gmem::observer {

using BlockBytes = std::array<unsigned char, GMEM_BLOCK_SIZE>;

enum class BlockState {
    kAbsent,        // no object or section of that name: no block
    kHeld,          // a block that a process holds
    kNoLiveHolder,  // Linux: what a holder that ended without unloading
                    // left; the next loader starts from zeros
    kUnreadable,    // something at the name that cannot be read as a block
};

struct BlockLook {
    BlockState state = BlockState::kAbsent;
    BlockBytes bytes{};     // kHeld, kNoLiveHolder; bytes past a short object read as 0
    std::string problem;    // kUnreadable: why, in one line
};

BlockLook LookAtBlock();

// Where the block lives, for messages: "/dev/shm/Gmem-1000", "the section Gmem".
std::string BlockPlace();

// Whether a write through the library would outlive gmem: holders of the
// block at `block` (GetBlock's address in this process) other than this
// process; -1 when the system does not tell.
//   Linux: holder locks on the object mapped there, less gmem's own;
//   whether there are any is asked of the kernel through gmem's own
//   description, and is exact (the number beside it is /proc/locks').
//   Windows: handles open on the section, less gmem.dll's in this process:
//   a program that opened the section itself keeps it alive too.
int OtherHolders(const void* block);

}  // namespace gmem::observer
