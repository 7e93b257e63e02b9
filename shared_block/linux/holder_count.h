// The block's object in the POSIX shared-memory namespace, and how its
// holders count themselves without a reference count from the system: with
// OFD locks on one byte of it, which the kernel drops however a process
// ends. See holder_count.cpp for the protocol and why it holds.
#pragma once

#include <sys/types.h>

#include <atomic>
#include <cstddef>
#include <cstdint>

#include "block_layout.h"

namespace gmem {

// How long a loader waits for a process that is making the block or
// removing its name.
inline constexpr long kLockWaitMilliseconds = 5000;

inline constexpr std::size_t kObjectNameCapacity = GMEM_OBJECT_NAME_CAPACITY;

// `name`'s object for `owner` (block_layout.h); false if it does not fit.
bool UserObjectName(const char* name, uid_t owner, char (&object_name)[kObjectNameCapacity]) noexcept;

struct AttachedObject {
    int fd = -1;           // close-on-exec, holding a shared lock; -1 on refusal
    std::size_t size = 0;  // the object's size as joined or made
    dev_t device = 0;      // which object it is, for ReopenObject and IsStillTheObject
    ino_t inode = 0;
    // The process whose description `fd` refers to. A child made without
    // the fork handler (_Fork, or a fork() that does not reach this copy of
    // the library's handler) has the descriptor but not a lock of its own.
    pid_t process = 0;
    // Whether this attach made the block: its holder is likely the only
    // one when it leaves, and tries the one-call leave first.
    bool made = false;
};

// Opens the object, creating it if need be, and joins its holders; a
// process that finds no live holder (re)makes it `size` zero bytes. The
// object must be a regular file of `owner` open to no one else. On refusal
// nothing is held, and the reason is recorded (refusal.h). `attaching_fd`
// is told each descriptor the attach has open, and -1 before it closes
// one, for a fork in another thread (fork_handler.cpp); once attached it
// is left naming the held descriptor.
AttachedObject AttachObject(const char* object_name, uid_t owner, std::uint32_t size,
                            std::atomic<int>& attaching_fd) noexcept;

// Whether `object.fd` still refers to the object it was opened on: a
// program may close descriptors it did not open and get the number back
// for a file of its own.
bool IsStillTheObject(const AttachedObject& object) noexcept;

// Leaves: the last holder removes the name, if it still leads to
// `object`. Then closes `object.fd`, which drops this holder's lock,
// unlocking it first when the view could not be removed (a mapping keeps
// the description, and its locks, alive). For the process that attached,
// with `object.fd` still the object's.
void DetachObject(const AttachedObject& object, const char* object_name, bool view_still_mapped) noexcept;

// A second open file description of `object`, holding a shared lock of its
// own, for a fork child to take over; -1 if the name leads to another
// object, or none, or a call fails.
int ReopenObject(const AttachedObject& object, const char* object_name) noexcept;

}  // namespace gmem
