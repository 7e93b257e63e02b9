// The Windows block: the section "Gmem" in the session's namespace, and
// what Windows tells about a section through ntdll.
#pragma once

#include <windows.h>

#include <string>

#include "block_layout.h"

namespace gmem::tool {

inline constexpr char kSectionName[] = GMEM_BLOCK_NAME;

// The message Windows has for `error`, on one line, with its number.
std::string ErrorText(DWORD error);

// How many handles are open on the object `handle` refers to (this one
// included); -1 when Windows does not say.
long HandleCount(HANDLE handle);

// The section's size in bytes; -1 when Windows does not say (the handle
// needs SECTION_QUERY).
long long SectionSize(HANDLE handle);

}  // namespace gmem::tool
