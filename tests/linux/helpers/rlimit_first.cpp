// libgmem_rlimit_first.so: lowers one resource limit from its constructor,
// for test_helper probe and gmem_limited_main. Listed last among
// libgmem_after_limit.so's dependencies, it is initialised before
// libgmem.so.1 (glibc initialises independent dependencies in reverse
// order), when both files are already mapped.
#include <sys/resource.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <fstream>

namespace {

int lowered = -1;
rlimit saved;
void* heap_used = nullptr;

// Address space now in use: any further mapping fails.
rlim_t AddressSpaceInUse() {
    unsigned long pages = 0;
    std::ifstream("/proc/self/statm") >> pages;
    return static_cast<rlim_t>(pages) * static_cast<rlim_t>(sysconf(_SC_PAGESIZE));
}

__attribute__((constructor)) void LowerLimit() {
    const char* which = std::getenv("GMEM_TEST_LIMIT");
    if (which == nullptr) return;
    int resource;
    rlim_t value;
    if (std::strcmp(which, "nofile") == 0) {
        resource = RLIMIT_NOFILE;
        value = 0;
    } else if (std::strcmp(which, "fsize") == 0) {
        resource = RLIMIT_FSIZE;
        value = 999;  // one byte short of the block
    } else if (std::strcmp(which, "as") == 0 || std::strcmp(which, "as-and-heap") == 0) {
        resource = RLIMIT_AS;
        value = AddressSpaceInUse();
    } else {
        return;
    }
    if (getrlimit(resource, &saved) != 0) return;
    rlimit lower = saved;
    lower.rlim_cur = value;  // the hard limit stays, so this can be undone
    if (setrlimit(resource, &lower) == 0) lowered = resource;
    // "as-and-heap": what the heap still had free is used up too, so that
    // nothing more can be allocated at all (kept: the process is refused).
    if (std::strcmp(which, "as-and-heap") == 0) {
        for (std::size_t size = 1 << 16; size >= sizeof(void*); size /= 2) {
            while (void* more = std::malloc(size)) {
                *static_cast<void**>(more) = heap_used;  // chained, so the calls stay
                heap_used = more;
            }
        }
    }
}

}  // namespace

extern "C" __attribute__((visibility("default"))) void RestoreTestLimit() {
    if (lowered >= 0) setrlimit(lowered, &saved);
    lowered = -1;
}
