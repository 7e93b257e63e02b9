// StopIfMachineBlockIsHeld (test_support.h): a program run by hand must not
// reset or remove the block of the user's own gmem programs.
#include <cstdio>
#include <cstdlib>

#include "test_support.h"

#ifndef _WIN32
#include <fstream>
#include <sstream>
#endif

namespace gmem::support {

#ifdef _WIN32
void StopIfMachineBlockIsHeld(const char*) {}
#else
namespace {

// The tmpfs scripts/private-shm.sh mounts on /dev/shm is named this.
constexpr const char* kPrivateShmSource = "gmem-private-shm";

// Whether the mount seen at /dev/shm (the last one listed there) is a
// private one. /proc/self/mountinfo: "ID PARENT DEV ROOT POINT OPTIONS...
// - TYPE SOURCE SUPER-OPTIONS".
bool ShmIsPrivate() {
    std::ifstream mounts("/proc/self/mountinfo");
    std::string line;
    bool is_private = false;
    while (std::getline(mounts, line)) {
        std::istringstream fields(line);
        std::string id, parent, device, root, point;
        fields >> id >> parent >> device >> root >> point;
        if (point != "/dev/shm") continue;
        const auto separator = line.find(" - ");
        if (separator == std::string::npos) continue;
        std::istringstream tail(line.substr(separator + 3));
        std::string type, source;
        tail >> type >> source;
        is_private = source == kPrivateShmSource;
    }
    return is_private;
}

}  // namespace

void StopIfMachineBlockIsHeld(const char* program) {
    if (ShmIsPrivate()) return;
    const std::string path = BlockObjectPath();
    std::fprintf(stderr,
                 "%s: uses the machine's block, %s (run it as scripts/private-shm.sh %s ... to give it a "
                 "/dev/shm of its own)\n",
                 program, path.c_str(), program);
    if (!HolderByteLocked(path)) return;
    std::fprintf(stderr, "%s: skipped: a live process holds %s, and this program would change or remove it\n",
                 program, path.c_str());
    std::exit(kSkipStatus);
}
#endif

}  // namespace gmem::support
