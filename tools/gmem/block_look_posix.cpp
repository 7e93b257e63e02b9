#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "block_look.h"
#include "holder_locks_posix.h"
#include "posix_block_name.h"

namespace gmem::tool {

std::string BlockPlace() { return BlockPath(); }

BlockLook LookAtBlock() {
    BlockLook look;
    // O_RDONLY, no O_CREAT: a missing block stays missing.
    const int fd = shm_open(BlockObjectName().c_str(), O_RDONLY | O_CLOEXEC, 0);
    if (fd < 0) {
        if (errno != ENOENT) {
            look.state = BlockState::kUnreadable;
            look.problem = "cannot open " + BlockPath() + ": " + std::strerror(errno);
        }
        return look;
    }
    struct stat st;
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        look.state = BlockState::kUnreadable;
        look.problem = BlockPath() + " is not a regular file, so not a block";
        close(fd);
        return look;
    }
    // pread, not a mapping: a loader that finds no live holder cuts the
    // object to 0 bytes before it grows it again, and a mapping would then
    // fault. Bytes past a shorter object stay 0.
    std::size_t done = 0;
    while (done < look.bytes.size()) {
        const ssize_t got = pread(fd, look.bytes.data() + done, look.bytes.size() - done,
                                  static_cast<off_t>(done));
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) {
            look.state = BlockState::kUnreadable;
            look.problem = "cannot read " + BlockPath() + ": " + std::strerror(errno);
            close(fd);
            return look;
        }
        if (got == 0) break;
        done += static_cast<std::size_t>(got);
    }
    look.state = HasHolderLock(fd) ? BlockState::kHeld : BlockState::kNoLiveHolder;
    close(fd);
    return look;
}

}  // namespace gmem::tool
