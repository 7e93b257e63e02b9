// Linux: the block's handle is this process's record of what it holds (the
// object's descriptor, its name, the view; see linux_block.h), which the
// system has no single handle for.
#pragma once

namespace gmem {

struct LinuxBlock;
using PlatformHandle = LinuxBlock*;

}  // namespace gmem
