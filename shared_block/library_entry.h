// The library's boundary: what each loader notification does to the block.
#pragma once

#include <cstdint>

namespace gmem {

// Attach clears both fields and opens the block; detach releases it; thread
// notifications and unknown codes do nothing.
void LibraryEntry(std::uint32_t Reason);

// The library's start-up code, run by the run-time at attach: installs
// LibraryEntry as the hook for the notifications that follow, then calls it
// for the attach itself, which the run-time does not pass on.
void LibraryStartup();

}  // namespace gmem
