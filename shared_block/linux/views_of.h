// A fork child's own mappings of the block's object, found without the
// record: the child may be made between a mapping call's return and the
// store of its address.
#pragma once

#include <sys/types.h>

namespace gmem {

// Unmaps every mapping of the file with `device` and `inode` in this
// process, as /proc/self/maps lists them; with no heap, for a fork child.
// Nothing is unmapped when the list cannot be read.
void UnmapViewsOf(dev_t device, ino_t inode) noexcept;

}  // namespace gmem
