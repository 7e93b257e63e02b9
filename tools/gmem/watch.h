// `gmem watch`: the block shown until Ctrl-C.
#pragma once

namespace gmem::tool {

// Redraws `block` in place when standard output is a terminal, else prints
// a dump at once and again at each change. Returns the exit status: 0 at
// Ctrl-C, 1 when the output cannot be written.
int Watch(const unsigned char* block);

}  // namespace gmem::tool
