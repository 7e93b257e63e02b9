// `gmem watch`: the block shown until Ctrl-C, looked at without holding it.
#pragma once

#include <chrono>

#include "block_look.h"

namespace gmem::tool {

using observer::BlockBytes;
using observer::BlockLook;
using observer::BlockState;
using observer::LookAtBlock;

// How often watch looks at the block. Nothing tells it of a change, so
// changes less than this apart can show as one.
inline constexpr auto kLookEvery = std::chrono::milliseconds(20);

// From `first`, a block that exists: redraws it in place when standard
// output is a terminal or console, else prints a dump at once and again
// each time it sees the bytes change (and a line on standard error each
// time the block goes, comes back or loses its last live holder). Returns
// the exit status: 0 at Ctrl-C, 1 when the output cannot be written.
int Watch(const BlockLook& first);

}  // namespace gmem::tool
