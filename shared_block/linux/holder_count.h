// The block's object in the POSIX shared-memory namespace, and how its
// holders count themselves without a reference count from the system.
//
// Every holder keeps a shared lock on the holder byte for as long as it
// holds the object; the kernel drops it when the holder's description goes,
// however the process ends. Whoever can lock the byte exclusively is alone:
// an attaching process that is alone (re)makes the object under that lock,
// and a leaving one that is alone unlinks the name under it.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <cstdint>

namespace gmem {

// How long a loader waits for other processes attaching or leaving.
inline constexpr long kLockWaitMilliseconds = 5000;

inline constexpr std::size_t kObjectNameCapacity = 64;

// "/<name>-<owner>": the namespace is shared by every user of the machine,
// so the user goes into the name. False if it does not fit.
bool ScopedObjectName(const char* name, uid_t owner, char (&object_name)[kObjectNameCapacity]) noexcept;

struct AttachedObject {
    int fd = -1;          // close-on-exec, holding the shared lock; -1 on failure
    std::size_t size = 0;  // the object's size as joined
};

// Opens the object, creating it if need be, and joins its holders. A
// process that finds itself alone (re)makes it `size` zero bytes. The
// object must be a regular file of `owner` open to no one else. On failure
// nothing is held.
AttachedObject AttachObject(const char* object_name, uid_t owner, std::uint32_t size) noexcept;

// Leaves: the last holder unlinks the name, as long as it still names this
// object. Then drops the lock and closes `fd`.
void DetachObject(int fd, const char* object_name) noexcept;

// A second open file description of the object `fd` refers to, holding a
// shared lock of its own, for a fork child to take over; -1 if the name no
// longer leads to that object.
int ReopenObject(int fd, const char* object_name) noexcept;

}  // namespace gmem
