// The names of the error numbers, for the report's cause line. A table of
// the library's own: glibc has strerrorname_np only from 2.32 and musl has
// none, and the report reads the same on every system.
#pragma once

namespace gmem {

// "ENOLCK" for ENOLCK; nullptr for a number that has no name.
const char* ErrorNumberName(int error) noexcept;

}  // namespace gmem
