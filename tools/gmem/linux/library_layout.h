// What the tool knows of the library's Linux block, besides its holder
// locks (holder_locks.h): the object's name, "/Gmem-<effective uid>" in the
// POSIX shared-memory namespace, the file of that name in /dev/shm, and
// what makes an object at that name one the library would use.
#pragma once

#include <sys/stat.h>
#include <unistd.h>

#include <string>

namespace gmem::tool {

inline std::string BlockObjectName() { return "/Gmem-" + std::to_string(geteuid()); }
inline std::string BlockPath() { return "/dev/shm" + BlockObjectName(); }

// Why the library would not use this object, or "".
inline std::string Refusal(const struct stat& object) {
    if (!S_ISREG(object.st_mode)) return "it is not a regular file";
    if (object.st_uid != geteuid()) return "another user owns it";
    if ((object.st_mode & (S_IRWXG | S_IRWXO)) != 0) return "its mode lets group or others in";
    if (object.st_nlink > 1) return "it has more than one link";
    return "";
}

}  // namespace gmem::tool
