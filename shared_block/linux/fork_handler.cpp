// fork() and the holder count.
//
// A fork child inherits the parent's descriptor and mapping, and so shares
// the parent's open file description: the same lock owner. The parent's
// "am I last?" would then succeed while the child still maps the block, and
// the parent's unlock would drop the child's share too. So the child gets a
// description of its own, opened and locked by the parent just before the
// fork, and moves its view and descriptor onto it.
#include <fcntl.h>
#include <pthread.h>
#include <sys/mman.h>
#include <unistd.h>

#include "holder_count.h"
#include "linux_block.h"
#include "syscalls.h"

namespace gmem {
namespace {

bool installed = false;
int child_fd = -1;  // between prepare and the parent's or child's half

void Prepare() {
    const LinuxBlock* block = AttachedBlock();
    child_fd = block != nullptr ? ReopenObject(block->fd, block->object_name) : -1;
}

void InParent() {
    // The lock on it is the child's now; closing without unlocking keeps it.
    if (child_fd >= 0) Sys().close(child_fd);
    child_fd = -1;
}

void InChild() {
    LinuxBlock* block = AttachedBlock();
    if (block == nullptr) return;
    if (child_fd < 0) {
        block->shares_parent_description = true;
        return;
    }
    // Same object, so the bytes at the view stay where they are.
    const bool view_moved =
        block->view == nullptr ||
        Sys().mmap(block->view, block->view_length, PROT_READ | PROT_WRITE,
             MAP_SHARED | MAP_FIXED, child_fd, 0) != MAP_FAILED;
    // dup3 puts the new description under the old number, which the
    // shared code keeps as the handle, and closes the inherited one without
    // touching its locks, which are the parent's.
    block->shares_parent_description =
        !(view_moved && dup3(child_fd, block->fd, O_CLOEXEC) >= 0);
    Sys().close(child_fd);
    child_fd = -1;
}

}  // namespace

void InstallForkHandler() noexcept {
    if (installed) return;
    installed = pthread_atfork(Prepare, InParent, InChild) == 0;
}

}  // namespace gmem
