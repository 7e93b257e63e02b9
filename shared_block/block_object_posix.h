// The block's object in the POSIX shared-memory namespace, and how its
// holders count themselves without a reference count from the system.
//
// Every holder keeps a shared lock on the holder byte for as long as it
// holds the object; the kernel drops it when the holder's description goes,
// however the process ends. Attach and release each run under the gate
// byte, so "am I alone?" and the unlink or reset that follows are one step.
#pragma once

#include <cstddef>
#include <cstdint>

namespace gmem {

// How long a loader waits for another process's attach or release.
inline constexpr long kLockWaitMilliseconds = 5000;

inline constexpr std::size_t kObjectNameCapacity = 64;

// "/<name>-<effective uid>": the namespace is shared by every user of the
// machine, so the user goes into the name. False if it does not fit.
bool ScopedObjectName(const char* name, char (&object_name)[kObjectNameCapacity]) noexcept;

// Opens the object, creating it if need be, and joins its holders. A
// process that finds itself alone (re)makes it `size` zero bytes. Returns
// a close-on-exec descriptor holding the shared lock, or -1 with nothing
// held.
int AttachObject(const char* object_name, std::uint32_t size) noexcept;

// Leaves: the last holder unlinks the name, as long as it still names this
// object. Then drops the locks and closes `fd`.
void DetachObject(int fd, const char* object_name) noexcept;

// A second open file description of the object `fd` refers to, holding a
// shared lock of its own, for a fork child to take over; -1 if the name no
// longer leads to that object.
int ReopenObject(int fd, const char* object_name) noexcept;

}  // namespace gmem
