// POSIX: the block is an object in the shared-memory namespace (tmpfs at
// /dev/shm on Linux) whose lifetime the holders keep with OFD locks; see
// block_object_posix.h.
#include <sys/mman.h>
#include <unistd.h>

#include "block_object_posix.h"
#include "block_platform.h"
#include "posix_block_state.h"

namespace gmem {

PosixBlockState posix_block;

namespace {

// fd 0 is a valid descriptor, and 0 is "no handle".
PlatformHandle ToHandle(int fd) { return static_cast<PlatformHandle>(fd) + 1; }
int ToFd(PlatformHandle handle) { return static_cast<int>(handle - 1); }

PlatformHandle CreateMapping(const char* name, std::uint32_t size) {
    InstallForkHandler();
    PosixBlockState opened;
    const uid_t owner = geteuid();
    if (!ScopedObjectName(name, owner, opened.object_name)) return kNoHandle;
    const AttachedObject attached = AttachObject(opened.object_name, owner, size);
    if (attached.fd < 0) return kNoHandle;
    opened.fd = attached.fd;
    opened.object_size = attached.size;
    opened.requested_size = size;
    posix_block = opened;
    return ToHandle(opened.fd);
}

// The whole object, as a Windows view of a section spans all of it. One
// smaller than asked for can only be someone else's, still held: mapping it
// would hand out bytes that fault when touched.
// Holders never resize it, so the size seen at the attach still holds.
void* MapView(PlatformHandle handle) {
    if (posix_block.object_size < posix_block.requested_size) return nullptr;
    const std::size_t length = posix_block.object_size;
    void* view = mmap(nullptr, length, PROT_READ | PROT_WRITE, MAP_SHARED, ToFd(handle), 0);
    if (view == MAP_FAILED) return nullptr;
    posix_block.view = view;
    posix_block.view_length = length;
    return view;
}

void UnmapView(void* address) {
    munmap(address, posix_block.view_length);
    posix_block.view = nullptr;
    posix_block.view_length = 0;
}

void CloseMapping(PlatformHandle handle) {
    if (posix_block.shares_parent_description) {
        close(ToFd(handle));
    } else {
        DetachObject(ToFd(handle), posix_block.object_name);
    }
    posix_block = PosixBlockState();
}

constexpr BlockPlatform kPosixPlatform = {CreateMapping, MapView, UnmapView, CloseMapping};

}  // namespace

const BlockPlatform& NativeBlockPlatform() { return kPosixPlatform; }

}  // namespace gmem
