// Which process attached, told apart from its children.
//
// Only the process that attached counts itself out (native_platform.cpp);
// a child made without the fork handler has the attacher's description and
// must only close it. The record's process id tells them apart, but for
// one: the first process of a new pid namespace is pid 1, so a pid 1 that
// clones into a pid namespace of its own (clone(CLONE_NEWPID), no fork
// handler) has a child that is pid 1 again. So a pid 1 also keeps a page
// marked MADV_WIPEONFORK, which every child made without CLONE_VM gets
// zeroed, handlers or not. Any other pid is not had again by a child (pids
// are unique within a namespace, and a child in another namespace is its
// pid 1), so other processes map nothing and pay nothing.
#pragma once

#include <sys/types.h>

namespace gmem {

class AttacherMark {
public:
    // Marks this process, `process` by pid, as the attacher; false when a
    // call fails (in errno), and then nothing is marked.
    bool Set(pid_t process) noexcept;
    // Whether this is the process that was marked as `process`.
    bool IsThisProcess(pid_t process) const noexcept;
    // Gives the page back, if any.
    void Clear() noexcept;

private:
    volatile unsigned char* page_ = nullptr;
};

}  // namespace gmem
