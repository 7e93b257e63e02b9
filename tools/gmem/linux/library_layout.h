// What the tool knows of the library's Linux block, besides its holder
// locks (holder_locks.h): the object's name in the POSIX shared-memory
// namespace, its file in /dev/shm, and what makes an object at that name
// one the library would use, all from the library's own block_layout.h.
#pragma once

#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "block_layout.h"

namespace gmem::tool {

inline std::string BlockObjectName() {
    char name[GMEM_OBJECT_NAME_CAPACITY];
    return gmem_object_name(name, sizeof name, GMEM_BLOCK_NAME, geteuid()) ? name : "";
}
inline std::string BlockPath() { return GMEM_SHM_DIRECTORY + BlockObjectName(); }

// Why the library would not use this object ("it is open to group or
// others"), in the library's own words; "" when it would.
inline std::string Refusal(const struct stat& object) {
    const char* cause = gmem_object_refusal(&object, geteuid());
    return cause != nullptr ? std::string("it ") + cause : std::string();
}

}  // namespace gmem::tool
