// Whether a write through the library would outlive gmem: who else holds
// the block gmem itself has loaded.
#pragma once

namespace gmem::tool {

// Holders of the block at `block` (GetBlock's address in this process)
// other than this process; -1 when the system does not tell.
//   Linux: holder locks on the object mapped there, less gmem's own.
//   Windows: handles open on the section, less gmem.dll's in this process:
//   a program that opened the section itself keeps it alive too.
int OtherHolders(const void* block);

}  // namespace gmem::tool
