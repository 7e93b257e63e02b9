// Windows: the block's handle is the section's HANDLE (a void* in
// <windows.h>), kept as the kernel gives it.
#pragma once

namespace gmem {

using PlatformHandle = void*;

}  // namespace gmem
