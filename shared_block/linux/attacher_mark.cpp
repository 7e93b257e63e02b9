#include "attacher_mark.h"

#include <sys/mman.h>
#include <unistd.h>

#include "syscalls.h"

namespace gmem {
namespace {

// The pid a child can have again (attacher_mark.h).
constexpr pid_t kFirstOfANamespace = 1;

}  // namespace

bool AttacherMark::Set(pid_t process) noexcept {
    if (process != kFirstOfANamespace) return true;
    if (page_ == nullptr) {
        const long size = sysconf(_SC_PAGESIZE);
        void* page = Sys().mmap(nullptr, static_cast<size_t>(size), PROT_READ | PROT_WRITE,
                                MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (page == MAP_FAILED) return false;
        if (Sys().madvise(page, static_cast<size_t>(size), MADV_WIPEONFORK) != 0) {
            Sys().munmap(page, static_cast<size_t>(size));
            return false;
        }
        page_ = static_cast<volatile unsigned char*>(page);
    }
    *page_ = 1;  // a fork child with the handler that is pid 1 again marks its own copy
    return true;
}

bool AttacherMark::IsThisProcess(pid_t process) const noexcept {
    if (process != Sys().getpid()) return false;
    return process != kFirstOfANamespace || (page_ != nullptr && *page_ == 1);
}

void AttacherMark::Clear() noexcept {
    if (page_ == nullptr) return;
    Sys().munmap(const_cast<unsigned char*>(page_), static_cast<size_t>(sysconf(_SC_PAGESIZE)));
    page_ = nullptr;
}

}  // namespace gmem
