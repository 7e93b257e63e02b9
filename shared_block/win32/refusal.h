// Why the block was refused on Windows: the call that failed and its
// GetLastError. The message box keeps its fixed text; the cause goes to
// the debugger (OutputDebugStringA), where a developer looks.
#pragma once

#include <cstddef>

#include "section_view.h"

namespace gmem {

// Records the failed call ("CreateFileMappingA", ...) and its error.
void RecordRefusal(const char* call, unsigned long error) noexcept;

// "gmem: cause: CreateFileMappingA of \"Gmem\" failed with error 6\n" into
// `line`; false, leaving it empty, when nothing was refused.
bool FormatRefusalCause(char (&line)[kCauseCapacity]) noexcept;

}  // namespace gmem
