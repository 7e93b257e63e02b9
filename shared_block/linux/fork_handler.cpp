// fork() and the holder count.
//
// A fork child inherits the parent's descriptor and mapping, and so shares
// the parent's open file description: the same lock owner. The parent's
// "am I last?" would then succeed while the child still maps the block, and
// the parent's unlock would drop the child's share too. So just before the
// fork the parent opens a second description of the object with a shared
// lock of its own, and the child takes it as its descriptor.
//
// The child's view stays as it was, a mapping of the parent's description.
// That keeps the parent's description, and with it the parent's shared
// lock, alive while the child maps it, even after the parent is killed: a
// lock that stands for no one but the child, who is a holder anyway. The
// child's release unmaps the view first, so by its "am I last?" that lock
// is gone.
//
// When the second description cannot be had (no descriptor to spare, say),
// parent and child are marked, before the fork, as sharing one: then both
// leave by closing only (linux_block.h). A child made without these
// handlers keeps the parent's process id in the record, and so also
// leaves by closing only (block_platform_linux.cpp).
#include <pthread.h>

#include "holder_count.h"
#include "linux_block.h"
#include "no_cancellation.h"
#include "syscalls.h"

namespace gmem {
namespace {

bool installed = false;
int child_fd = -1;  // between prepare and the parent's or child's half

void Prepare() {
    const NoCancellation not_here;
    child_fd = -1;
    LinuxBlock* block = AttachedBlock();
    if (block == nullptr || block->shares_description) return;
    child_fd = ReopenObject(block->object, block->object_name);
    if (child_fd < 0) block->shares_description = true;
}

void InParent() {
    const NoCancellation not_here;
    // The lock on it is the child's now; closing our copy keeps it.
    if (child_fd >= 0) Sys().close(child_fd);
    child_fd = -1;
}

void InChild() {
    const NoCancellation not_here;
    LinuxBlock* block = AttachedBlock();
    if (block != nullptr && child_fd >= 0) {
        // Closing the inherited descriptor leaves the parent's locks alone:
        // the parent still has the description. A number the program has
        // given to a file of its own is left to it.
        if (IsStillTheObject(block->object)) Sys().close(block->object.fd);
        block->object.fd = child_fd;
        block->object.process = Sys().getpid();
    }
    child_fd = -1;
}

}  // namespace

void InstallForkHandler() noexcept {
    if (installed) return;
    installed = pthread_atfork(Prepare, InParent, InChild) == 0;
}

}  // namespace gmem
