// Linux: the block is an object in the POSIX shared-memory namespace (tmpfs
// at /dev/shm) whose lifetime the holders keep with OFD locks; see
// holder_count.h.
#include "block_platform.h"
#include "holder_count.h"
#include "linux_block.h"
#include "syscalls.h"

namespace gmem {
namespace {

// One block per process: the record lives here, and the handle points to it.
LinuxBlock the_block;
bool attached = false;

PlatformHandle CreateMapping(const char* name, std::uint32_t size) {
    InstallForkHandler();
    LinuxBlock opened;
    const uid_t owner = Sys().geteuid();
    if (!ScopedObjectName(name, owner, opened.object_name)) return kNoHandle;
    const AttachedObject joined = AttachObject(opened.object_name, owner, size);
    if (joined.fd < 0) return kNoHandle;
    opened.fd = joined.fd;
    opened.object_size = joined.size;
    opened.requested_size = size;
    the_block = opened;
    attached = true;
    return &the_block;
}

// The whole object, as a Windows view of a section spans all of it. One
// smaller than asked for can only be someone else's, still held: mapping it
// would hand out bytes that fault when touched.
// Holders never resize it, so the size seen at the attach still holds.
void* MapView(PlatformHandle block) {
    if (block->object_size < block->requested_size) return nullptr;
    const std::size_t length = block->object_size;
    void* view = Sys().mmap(nullptr, length, PROT_READ | PROT_WRITE, MAP_SHARED, block->fd, 0);
    if (view == MAP_FAILED) return nullptr;
    block->view = view;
    block->view_length = length;
    return view;
}

void UnmapView(PlatformHandle block, void* address) {
    Sys().munmap(address, block->view_length);
    block->view = nullptr;
    block->view_length = 0;
}

void CloseMapping(PlatformHandle block) {
    if (block->shares_parent_description) {
        Sys().close(block->fd);
    } else {
        DetachObject(block->fd, block->object_name);
    }
    *block = LinuxBlock();
    attached = false;
}

constexpr BlockPlatform kLinuxPlatform = {CreateMapping, MapView, UnmapView, CloseMapping};

}  // namespace

LinuxBlock* AttachedBlock() noexcept { return attached ? &the_block : nullptr; }

const BlockPlatform& NativeBlockPlatform() { return kLinuxPlatform; }

}  // namespace gmem
