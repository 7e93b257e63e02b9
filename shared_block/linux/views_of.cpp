#include "views_of.h"

#include <sys/sysmacros.h>

#include <cerrno>
#include <cstddef>
#include <cstdint>

#include "syscalls.h"

namespace gmem {
namespace {

struct Range {
    std::uintptr_t start = 0;
    std::uintptr_t end = 0;
};

// A number in `base` at `at`, which moves past it; false when there is none.
bool Number(const char*& at, const char* end, unsigned base, unsigned long long& value) {
    value = 0;
    const char* first = at;
    for (; at < end; ++at) {
        unsigned digit;
        if (*at >= '0' && *at <= '9') {
            digit = static_cast<unsigned>(*at - '0');
        } else if (base == 16 && *at >= 'a' && *at <= 'f') {
            digit = static_cast<unsigned>(*at - 'a' + 10);
        } else {
            break;
        }
        value = value * base + digit;
    }
    return at != first;
}

bool Skip(const char*& at, const char* end, char c) {
    if (at == end || *at != c) return false;
    ++at;
    return true;
}

// "start-end perms offset major:minor inode path": the range, when the
// line maps the file.
bool MapsFile(const char* at, const char* end, unsigned long long major_number,
              unsigned long long minor_number, unsigned long long inode, Range& range) {
    unsigned long long start, stop, offset, file_major, file_minor, file_inode;
    if (!Number(at, end, 16, start) || !Skip(at, end, '-') || !Number(at, end, 16, stop)) return false;
    if (!Skip(at, end, ' ')) return false;
    while (at < end && *at != ' ') ++at;  // the permissions
    if (!Skip(at, end, ' ') || !Number(at, end, 16, offset) || !Skip(at, end, ' ')) return false;
    if (!Number(at, end, 16, file_major) || !Skip(at, end, ':') || !Number(at, end, 16, file_minor)) return false;
    if (!Skip(at, end, ' ') || !Number(at, end, 10, file_inode)) return false;
    if (file_major != major_number || file_minor != minor_number || file_inode != inode) return false;
    range.start = static_cast<std::uintptr_t>(start);
    range.end = static_cast<std::uintptr_t>(stop);
    return true;
}

}  // namespace

void UnmapViewsOf(dev_t device, ino_t inode) noexcept {
    // The view is one mapping; a few more would be views of earlier loads.
    constexpr int kMost = 8;
    Range found[kMost];
    int count = 0;
    const int fd = Sys().open_read_only("/proc/self/maps");
    if (fd < 0) return;
    char buffer[4096];
    std::size_t filled = 0;
    bool in_long_line = false;  // a line longer than the buffer: not ours
    for (;;) {
        const ssize_t got = Sys().read(fd, buffer + filled, sizeof buffer - filled);
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) break;
        filled += static_cast<std::size_t>(got);
        std::size_t line = 0;
        for (std::size_t i = 0; i < filled; ++i) {
            if (buffer[i] != '\n') continue;
            if (!in_long_line && count < kMost &&
                MapsFile(buffer + line, buffer + i, major(device), minor(device), inode, found[count])) {
                ++count;
            }
            in_long_line = false;
            line = i + 1;
        }
        if (line == 0 && filled == sizeof buffer) {
            in_long_line = true;
            filled = 0;
            continue;
        }
        for (std::size_t i = line; i < filled; ++i) buffer[i - line] = buffer[i];
        filled -= line;
    }
    Sys().close(fd);
    // Unmapped only once the list is read: unmapping changes it.
    for (int i = 0; i < count; ++i) {
        Sys().munmap(reinterpret_cast<void*>(found[i].start), found[i].end - found[i].start);
    }
}

}  // namespace gmem
