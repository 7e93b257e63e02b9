// test_helper jail: a holder that goes into a mount namespace of its own,
// with a /dev/shm of its own where another holder keeps a block, and
// unloads the library there. It takes no command; it writes
//   jail name kept | jail name removed    the jail's block's name afterwards
//   jail newcomer <zeros | nonzero N>     what a newcomer in the jail gets
//   skip <reason>                         no namespace can be had here
#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <memory>
#include <string>

#include "library_loader.h"
#include "roles.h"
#include "test_support.h"

namespace {

using gmem::test_helper::Answer;

std::string IntoJail() {
    if (unshare(CLONE_NEWNS) != 0) return std::string("cannot unshare the mount namespace: ") + std::strerror(errno);
    if (mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
        mount("gmem-jail", "/dev/shm", "tmpfs", 0, "mode=1777") != 0) {
        return std::string("cannot mount a tmpfs on /dev/shm: ") + std::strerror(errno);
    }
    return "";
}

}  // namespace

namespace gmem::test_helper {

int Jail(int, char**) {
    auto library = std::make_unique<gmem::support::LoadedLibrary>();
    if (library->GetBlockEntry() == nullptr || library->GetBlockEntry()() == nullptr) return 1;
    const std::string why_not = IntoJail();
    if (!why_not.empty()) {
        Answer("skip " + why_not);
        return 0;
    }
    std::string loaded;
    auto jailed = gmem::support::StartHolder(loaded);
    if (jailed == nullptr || loaded.rfind("loaded ", 0) != 0 || jailed->Request("write 0 jail") != "ok") return 1;

    library->Unload();  // the only holder of the block outside

    struct stat st;
    Answer(stat(gmem::support::BlockObjectPath().c_str(), &st) == 0 ? "jail name kept" : "jail name removed");
    auto newcomer = gmem::support::StartHolder(loaded);
    if (newcomer == nullptr || loaded.rfind("loaded ", 0) != 0) return 1;
    Answer("jail newcomer " + newcomer->Request("zeros"));
    std::string unloaded;
    gmem::support::EndHolder(newcomer, unloaded);
    gmem::support::EndHolder(jailed, unloaded);
    return 0;
}

}  // namespace gmem::test_helper
