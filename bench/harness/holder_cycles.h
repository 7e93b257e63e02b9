// One holder's life, done each of the ways the benchmarks compare: through a
// library loaded at run time, on the bare platform calls, and with
// Boost.Interprocess. Each makes its first write into the block, so the
// page is really there.
#pragma once

#include <string>

namespace gmem::bench {

// dlopen, dlsym("GetBlock"), GetBlock, a first write, dlclose. False if the
// library did not load or gave no block.
bool LibraryCycle(const std::string& path);

// shm_open (creating), ftruncate, mmap, a first write, munmap, close,
// shm_unlink: the floor for a holder that makes the block and is its last.
bool BareSoleCycle(const char* name);
// shm_open, mmap, a first write, munmap, close: the floor for a holder that
// joins a block someone else keeps.
bool BareJoinCycle(const char* name);

// shared_memory_object + truncate + mapped_region + a first write + remove.
bool BoostSoleCycle(const char* name);
// shared_memory_object (open_only) + mapped_region + a first write.
bool BoostJoinCycle(const char* name);

// Creates the named object at the block's size, for the join cycles above
// (either of them: Boost uses the same namespace). Remove it afterwards.
bool MakeBareObject(const char* name);
void RemoveBareObject(const char* name);

}  // namespace gmem::bench
