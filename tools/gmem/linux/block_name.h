// The Linux block's name: "/Gmem-<effective uid>" in the POSIX
// shared-memory namespace, the file of that name in /dev/shm.
#pragma once

#include <unistd.h>

#include <string>

namespace gmem::tool {

inline std::string BlockObjectName() { return "/Gmem-" + std::to_string(geteuid()); }
inline std::string BlockPath() { return "/dev/shm" + BlockObjectName(); }

}  // namespace gmem::tool
