// Whether this library is being loaded as part of the program's start-up.
#pragma once

namespace gmem {

// True when the object containing `address_in_library` is a direct or
// indirect DT_NEEDED dependency of the main program, i.e. the dynamic
// loader is loading it before main. False for dlopen (also when called from
// another start-up library's constructor), dlmopen and LD_PRELOAD.
bool LoadedWithProgram(const void* address_in_library) noexcept;

}  // namespace gmem
