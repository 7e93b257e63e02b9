// test_helper probe: loads the library with dlopen, as a plugin host would,
// and says what it got. Standard error carries the library's own report.
// It takes no command.
//
//   test_helper probe [--limit nofile|fsize|as] [--private-full-shm]
//
// --limit loads it through libgmem_after_limit.so, whose dependency
// libgmem_rlimit_first.so lowers that limit after the library file is mapped
// but before the library's constructor runs (a limit set before dlopen
// would stop dlopen itself). --private-full-shm first mounts a full tmpfs
// over /dev/shm in a mount namespace of its own.
//
// Prints, one per line:
//   block null | block zeros | block nonzero   what GetBlock gave
//   held none | held <what>                    descriptors and mappings of
//                                              any /dev/shm/Gmem-* object
//   left none | left <names>                   (--private-full-shm) what is
//                                              in its /dev/shm besides the filler
//   skip <reason>                              the setup is not possible here
#include <dirent.h>
#include <dlfcn.h>
#include <fcntl.h>
#include <sched.h>
#include <sys/mount.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>

#include <gmem.h>

#include "child_process.h"
#include "library_loader.h"
#include "roles.h"

namespace {

const char kFiller[] = "filler";

std::string Held() {
    std::string held;
    for (const auto& object : gmem::test_helper::OpenBlockObjects()) held += " fd:" + object.second;
    std::ifstream maps("/proc/self/maps");
    for (std::string line; std::getline(maps, line);) {
        if (line.find("/dev/shm/Gmem-") != std::string::npos) held += " map:" + line;
    }
    return held.empty() ? "none" : held.substr(1);
}

std::string LeftInShm() {
    std::string left;
    if (DIR* shm = opendir("/dev/shm")) {
        while (dirent* entry = readdir(shm)) {
            const std::string name = entry->d_name;
            if (name != "." && name != ".." && name != kFiller) left += " " + name;
        }
        closedir(shm);
    }
    return left.empty() ? "none" : left.substr(1);
}

// A /dev/shm of its own with no room left, so only this process sees it.
std::string MountFullShm() {
    if (unshare(CLONE_NEWNS) != 0) return std::string("cannot unshare the mount namespace: ") + std::strerror(errno);
    if (mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
        mount("gmem-full", "/dev/shm", "tmpfs", 0, "size=16k,mode=1777") != 0) {
        return std::string("cannot mount a tmpfs on /dev/shm: ") + std::strerror(errno);
    }
    const int fd = open((std::string("/dev/shm/") + kFiller).c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
    char page[4096] = {};
    while (write(fd, page, sizeof page) > 0) {
    }
    const bool full = errno == ENOSPC;
    close(fd);
    return full ? "" : "could not fill the tmpfs";
}

}  // namespace

namespace gmem::test_helper {

std::vector<std::pair<int, std::string>> OpenBlockObjects() {
    std::vector<std::pair<int, std::string>> objects;
    DIR* fds = opendir("/proc/self/fd");
    if (fds == nullptr) return objects;
    while (dirent* entry = readdir(fds)) {
        char target[4096];
        const std::string link = std::string("/proc/self/fd/") + entry->d_name;
        const ssize_t n = readlink(link.c_str(), target, sizeof target - 1);
        if (n <= 0) continue;
        target[n] = '\0';
        if (std::strstr(target, "/dev/shm/Gmem-") != nullptr) objects.emplace_back(std::atoi(entry->d_name), target);
    }
    closedir(fds);
    return objects;
}

int Probe(int argc, char** argv) {
    std::string library = gmem::support::BuiltLibrary();
    bool private_shm = false;
    for (int i = 0; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--limit" && i + 1 < argc) {
            setenv("GMEM_TEST_LIMIT", argv[++i], 1);
            library = gmem::support::ProgramDirectory() + "libgmem_after_limit.so";
        } else if (arg == "--private-full-shm") {
            private_shm = true;
        }
    }
    if (private_shm) {
        const std::string why = MountFullShm();
        if (!why.empty()) {
            Answer("skip " + why);
            return 0;
        }
    }

    void* handle = dlopen(library.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (handle == nullptr) {
        Answer(std::string("dlopen failed: ") + dlerror());
        return 1;
    }
    if (auto restore = reinterpret_cast<void (*)()>(dlsym(handle, "RestoreTestLimit"))) restore();

    auto get_block = reinterpret_cast<GetBlockFunction>(dlsym(handle, "GetBlock"));
    const auto* block = static_cast<const unsigned char*>(get_block != nullptr ? get_block() : nullptr);
    int nonzero = 0;
    for (int i = 0; block != nullptr && i < GMEM_BLOCK_SIZE; ++i) nonzero += block[i] != 0;
    Answer(std::string("block ") + (block == nullptr ? "null" : nonzero == 0 ? "zeros" : "nonzero"));
    Answer("held " + Held());
    if (private_shm) Answer("left " + LeftInShm());
    dlclose(handle);
    return 0;
}

}  // namespace gmem::test_helper
