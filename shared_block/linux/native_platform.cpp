// Linux: the block is an object in the POSIX shared-memory namespace (tmpfs
// at /dev/shm) whose lifetime the holders keep with OFD locks; see
// holder_count.cpp.
#include <cerrno>

#include "block_layout.h"
#include "block_platform.h"
#include "holder_count.h"
#include "linux_block.h"
#include "refusal.h"
#include "syscalls.h"

namespace gmem {
namespace {

// One block per process: the record lives here, and the handle points to it.
LinuxBlock the_block;
ForkView fork_view;

// From here a fork child holds nothing of the block, and the record is
// whole: the child closes what it inherited by it (fork_handler.cpp).
void StartLeaving() {
    fork_view.phase.store(BlockPhase::kLeft);
    fork_view.attaching_fd.store(-1);
}

PlatformHandle JoinObject(const char* name, std::uint32_t size) {
    InstallForkHandler();
    ForgetRefusal();
    fork_view.shares_description.store(false);
    fork_view.phase.store(BlockPhase::kAttaching);
    LinuxBlock opened;
    const uid_t owner = Sys().geteuid();
    if (!UserObjectName(name, owner, opened.object_name)) {
        RecordRefusal(name, "has a name too long for this user", 0);
        return kNoHandle;
    }
    opened.object = AttachObject(opened.object_name, owner, size, fork_view.attaching_fd);
    if (opened.object.fd < 0) return kNoHandle;
    opened.requested_size = size;
    the_block = opened;
    if (!the_block.attacher.Set(the_block.object.process)) {
        const int error = errno;
        StartLeaving();
        DetachObject(the_block.object, the_block.object_name, false);
        RecordRefusal(the_block.object_name, "cannot mark the process that holds it", error);
        return kNoHandle;
    }
    return &the_block;
}

// The whole object, as a Windows view of a section spans all of it. The
// attach remade the object unless it found a live holder, so a size other
// than the one asked for is a live holder's (gmem_size_refusal). Holders
// never resize it, so the size seen at the attach still holds.
void* MapView(PlatformHandle block) {
    if (const char* why = gmem_size_refusal(static_cast<off_t>(block->object.size),
                                            static_cast<off_t>(block->requested_size), 1)) {
        RecordRefusal(block->object_name, why, 0);
        return nullptr;
    }
    const std::size_t length = block->object.size;
    void* view = Sys().mmap(nullptr, length, PROT_READ | PROT_WRITE, MAP_SHARED, block->object.fd, 0);
    if (view == MAP_FAILED) {
        RecordRefusal(block->object_name, "cannot be mapped", errno);
        return nullptr;
    }
    block->view = view;
    block->view_length = length;
    // The page is mapped here, by a read: a read fault maps a page the
    // cache holds without waiting on its lock (it tries the lock and moves
    // on), and the mapping it makes is writable, as the object's pages need
    // no note of being written. A first write would fault instead under the
    // page's lock, which every process touching the block at that moment
    // queues on, and where a crowd of loads sleeps.
    (void)*static_cast<volatile const unsigned char*>(view);
    // From here a fork child holds the block too (fork_handler.cpp).
    fork_view.phase.store(BlockPhase::kHolding);
    fork_view.attaching_fd.store(-1);
    return view;
}

// A failed unmap leaves the view where it was (the release then unlocks
// before it closes); the address is given up all the same. A fork from
// here on gives the child nothing to hold: it may have no view.
void UnmapView(PlatformHandle block, void* address) {
    StartLeaving();
    if (Sys().munmap(address, block->view_length) != 0) return;
    block->view = nullptr;
    block->view_length = 0;
}

// Only the process that attached, on a description of its own, counts
// itself out; any other shares the attacher's description, whose lock and
// name are not its to give up, and only closes. A descriptor that is not
// the object's (the program closed it and the number went to a file of its
// own) is left alone, and so is the name (the view, already gone, was what
// kept the lock). The record stays as it was, closed descriptor and all: a
// fork child made meanwhile closes its copy by it, if it still is the
// object's.
void LeaveObject(PlatformHandle block) {
    StartLeaving();  // also when the view was never mapped
    if (IsStillTheObject(block->object)) {
        const bool counted_here =
            !fork_view.shares_description.load() && block->attacher.IsThisProcess(block->object.process);
        if (counted_here) {
            DetachObject(block->object, block->object_name, block->view != nullptr);
        } else {
            Sys().close(block->object.fd);
        }
    }
    block->attacher.Clear();
}

constexpr BlockPlatform kLinuxPlatform = {JoinObject, MapView, UnmapView, LeaveObject};

}  // namespace

LinuxBlock& TheBlock() noexcept { return the_block; }
ForkView& TheForkView() noexcept { return fork_view; }

const BlockPlatform& NativeBlockPlatform() { return kLinuxPlatform; }

}  // namespace gmem
