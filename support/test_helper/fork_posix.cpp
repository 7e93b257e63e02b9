// test_helper fork [--no-descriptor-to-spare]: loads the library, then forks
// without exec. The parent answers commands first; once it has ended, the
// child answers them. With --no-descriptor-to-spare the process can open
// no descriptor at the fork (what the library may do there fails), and
// can again afterwards.
//
//   first line out: "forked <child pid>"
//   write OFF TEXT  -> "ok"          read OFF LEN -> the bytes
//   release         -> "released"    (unloads; the parent then ends)
//   exit            ends the child
#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <optional>
#include <string>

#include "library_loader.h"
#include "roles.h"

namespace {

using gmem::test_helper::Answer;
using gmem::test_helper::ReadCommand;

// Serves commands until "release" (true), "exit" or the end of input (false).
bool Serve(gmem::support::LoadedLibrary& library, char* block) {
    std::string line;
    while (ReadCommand(line) && line != "exit") {
        std::size_t offset = 0, length = 0;
        char text[GMEM_BLOCK_SIZE + 1] = {};
        if (std::sscanf(line.c_str(), "write %zu %1000[^\n]", &offset, text) == 2 &&
            offset + std::strlen(text) <= GMEM_BLOCK_SIZE) {
            std::memcpy(block + offset, text, std::strlen(text));
            Answer("ok");
        } else if (std::sscanf(line.c_str(), "read %zu %zu", &offset, &length) == 2 &&
                   offset + length <= GMEM_BLOCK_SIZE) {
            Answer(std::string(block + offset, length));
        } else if (line == "release") {
            library.Unload();
            Answer("released");
            return true;
        } else {
            Answer("bad command: " + line);
        }
    }
    return false;
}

// Uses up every descriptor below a low limit; Spare() gives them back.
class NoDescriptorToSpare {
public:
    NoDescriptorToSpare() {
        getrlimit(RLIMIT_NOFILE, &saved_);
        struct rlimit low = saved_;
        low.rlim_cur = kLimit;
        setrlimit(RLIMIT_NOFILE, &low);
        for (int fd; (fd = open("/dev/null", O_RDONLY | O_CLOEXEC)) >= 0;) fillers_[count_++] = fd;
    }
    void Spare() {
        while (count_ > 0) close(fillers_[--count_]);
        setrlimit(RLIMIT_NOFILE, &saved_);
    }
    // Whether the limit really left nothing to open.
    bool Exhausted() const { return open("/dev/null", O_RDONLY | O_CLOEXEC) < 0 && errno == EMFILE; }

private:
    static constexpr int kLimit = 64;
    struct rlimit saved_ = {};
    int fillers_[kLimit] = {};
    int count_ = 0;
};

}  // namespace

namespace gmem::test_helper {

int Fork(int argc, char** argv) {
    const bool no_spare = argc > 0 && std::strcmp(argv[0], "--no-descriptor-to-spare") == 0;
    gmem::support::LoadedLibrary library;
    auto* block = static_cast<char*>(library.GetBlockEntry() ? library.GetBlockEntry()() : nullptr);
    if (block == nullptr) {
        Answer("failed to load");
        return 1;
    }
    // The child waits for the end of this pipe, which comes when the
    // parent has ended.
    int parent_alive[2];
    if (pipe2(parent_alive, O_CLOEXEC) != 0) return 1;
    std::optional<NoDescriptorToSpare> exhausted;
    if (no_spare) exhausted.emplace();
    if (exhausted && !exhausted->Exhausted()) {
        Answer("descriptors not exhausted");
        return 1;
    }
    const pid_t child = fork();
    if (exhausted) exhausted->Spare();
    if (child < 0) return 1;
    if (child == 0) {
        close(parent_alive[1]);
        char c;
        while (read(parent_alive[0], &c, 1) != 0) {
        }
        std::string line;
        if (Serve(library, block)) {
            while (ReadCommand(line) && line != "exit") {
            }
        }
        return 0;
    }
    close(parent_alive[0]);
    Answer("forked " + std::to_string(child));
    Serve(library, block);
    return 0;
}

}  // namespace gmem::test_helper
