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
// A child holds the block only when it has the view. Another thread of
// the parent may be loading or unloading the block as the fork comes
// (linux_block.h tells the phase): then the child, in which that thread
// does not go on, closes whatever it was handed of it, so that it holds no
// lock without a view (R5, holder_count.cpp):
//   attaching  the attach's descriptor, which may carry its exclusive lock
//              (it was making the block) or its shared one;
//   left       the descriptor of the unload, and a second description if
//              the parent opened one before the unload began.
// In either phase the child may also have the view (the fork came between
// the mmap and the phase's store, or before the unload's munmap): a
// mapping keeps the parent's description, and its lock, alive, so the
// child unmaps every mapping of the object it finds (views_of.h).
// (Closing a copy leaves the parent's locks alone: the parent still has
// the description.) When the phase moves from attaching to holding during
// the fork, the child may have the view and share the parent's
// description: both then leave by closing only, as below.
//
// When the second description cannot be had (no descriptor to spare, say),
// parent and child are marked, before the fork, as sharing one: then both
// leave by closing only (linux_block.h). A child made without these
// handlers keeps the parent's process id in the record, and so also
// leaves by closing only (native_platform.cpp).
//
// The handlers take no lock of their own: glibc runs them without its
// fork lock, so a dlclose in another thread may unmap this code once it
// has passed its destructor, and a handler that waited on the unloading
// thread would wake in unmapped code. They read the phase, which the
// loading and unloading thread stores after whatever it describes, and
// the record only where the phase says it is whole. (A fork copies the
// descriptor table just before memory, so an open or close in that instant
// may be seen out of step; descriptors are looked at before they are
// closed where that matters: IsStillTheObject.)
#include <pthread.h>
#include <sys/stat.h>

#include "holder_count.h"
#include "linux_block.h"
#include "no_cancellation.h"
#include "syscalls.h"
#include "views_of.h"

namespace gmem {
namespace {

bool installed = false;
// Between prepare and the parent's or child's half:
int child_fd = -1;  // the child's own description, with its shared lock
BlockPhase prepared_phase = BlockPhase::kNone;

void Prepare() {
    const NoCancellation not_here;
    child_fd = -1;
    ForkView& view = TheForkView();
    prepared_phase = view.phase.load();
    if (prepared_phase != BlockPhase::kHolding || view.shares_description.load()) return;
    const LinuxBlock& block = TheBlock();
    child_fd = ReopenObject(block.object, block.object_name);
    if (child_fd < 0) view.shares_description.store(true);
}

void InParent() {
    const NoCancellation not_here;
    // The lock on it is the child's now; closing our copy keeps it.
    if (child_fd >= 0) Sys().close(child_fd);
    child_fd = -1;
    // An attach that reached its view during the fork: the child may hold
    // the view on our description.
    if (prepared_phase == BlockPhase::kAttaching && TheForkView().phase.load() != BlockPhase::kAttaching) {
        TheForkView().shares_description.store(true);
    }
}

void InChild() {
    const NoCancellation not_here;
    ForkView& view = TheForkView();
    LinuxBlock& block = TheBlock();
    switch (view.phase.load()) {
        case BlockPhase::kHolding:
            if (child_fd >= 0) {
                // A number the program has given to a file of its own is
                // left to it.
                if (IsStillTheObject(block.object)) Sys().close(block.object.fd);
                block.object.fd = child_fd;
                block.object.process = Sys().getpid();
                // A child that cannot be marked (pid 1 again, no page to
                // spare) leaves by closing only, as after a kill.
                if (!block.attacher.Set(block.object.process)) block.object.process = 0;
            } else if (prepared_phase == BlockPhase::kAttaching) {
                view.shares_description.store(true);
            }
            break;
        case BlockPhase::kAttaching: {
            // The attach may have mapped its view before it could say so:
            // a mapping keeps the parent's description, and its lock, alive.
            const int attaching = view.attaching_fd.load();
            struct stat st;
            if (attaching >= 0 && Sys().fstat(attaching, &st) == 0) UnmapViewsOf(st.st_dev, st.st_ino);
            if (attaching >= 0) Sys().close(attaching);
            block.object.fd = -1;
            break;
        }
        case BlockPhase::kLeft:
            if (child_fd >= 0) Sys().close(child_fd);
            // The view, until the unload's munmap has come, is the child's
            // too (the address was given up before).
            if (block.view != nullptr) UnmapViewsOf(block.object.device, block.object.inode);
            if (IsStillTheObject(block.object)) Sys().close(block.object.fd);
            block.object.fd = -1;
            break;
        case BlockPhase::kNone:
            break;
    }
    child_fd = -1;
}

}  // namespace

void InstallForkHandler() noexcept {
    if (installed) return;
    installed = pthread_atfork(Prepare, InParent, InChild) == 0;
}

}  // namespace gmem
