// The shared block: the one named object this library exists for, and this
// process's two values for it.
#pragma once

#include <gmem.h>

#include <cstdint>

#include "block_layout.h"
#include "block_platform.h"

namespace gmem {

inline constexpr const char BlockName[] = GMEM_BLOCK_NAME;
inline constexpr std::uint32_t BlockSize = GMEM_BLOCK_SIZE;

// The two texts the block's failures carry, byte for byte: the first in the
// Windows Cyrillic code page (1251), the second in ASCII.
inline constexpr const char kNotCreatedMessage[] =
    "\xcd\xe5 \xf1\xee\xe7\xe4\xe0\xed file-mapping Obj";
inline constexpr const char kCouldNotMapMessage[] = "Could not map file";

// Per-process state. Both are empty before OpenBlock and after every
// ReleaseBlock; BlockAddress is non-null only while MappingHandle is set.
// They change only during library attach and detach, which the platform
// serialises, so they need no lock.
extern PlatformHandle MappingHandle;
extern void* BlockAddress;

// Creates or opens the block and maps it. Raises Exception with one of the
// two messages above on failure, leaving both fields empty.
void OpenBlock(std::uint32_t Size);

// Gives back whatever the fields hold and empties them. Never fails; safe to
// call any number of times.
void ReleaseBlock() noexcept;

}  // namespace gmem
