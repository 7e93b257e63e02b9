// test_helper fork [--no-descriptor-to-spare | --child-leaves-first MODE]:
// loads the library, then forks without exec.
//
// By default the parent answers commands first; once it has ended, the
// child answers them. With --no-descriptor-to-spare the process can open
// no descriptor at the fork (what the library may do there fails), and
// can again afterwards.
//
// With --child-leaves-first the child ends at once, the library still
// loaded (exit runs its destructor), and the parent answers once the child
// has ended. MODE says how the child is made:
//   fork            fork(), which runs the library's fork handler
//   bare-fork       _Fork(), which runs no fork handler
//   namespace-fork  fork(), the library loaded with dlmopen(LM_ID_NEWLM):
//                   its handler sits in that namespace's own C library,
//                   which this fork never calls
//   pid-one-clone   the parent is pid 1 of a pid namespace of its own, and
//                   the child a raw clone(CLONE_NEWPID) of it, which runs no
//                   fork handler and is pid 1 again, in a namespace of its
//                   own (needs the right to make pid namespaces)
//
//   first line out: "forked <child pid>" ("skip <reason>" when MODE cannot
//                   be had here)
//   write OFF TEXT  -> "ok"          read OFF LEN -> the bytes
//   release         -> "released"    (unloads; the parent then ends)
//   exit            ends the child
#include <dlfcn.h>
#include <fcntl.h>
#include <sched.h>
#include <sys/syscall.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>

#include "child_process.h"
#include "library_loader.h"
#include "roles.h"

namespace {

using gmem::test_helper::Answer;
using gmem::test_helper::ReadCommand;

// The library, loaded in this program's namespace or in one of its own.
class Library {
public:
    explicit Library(bool own_namespace) {
        const std::string path = gmem::support::ProgramDirectory() + gmem::support::LoadedLibrary::DefaultName();
        handle_ = own_namespace ? dlmopen(LM_ID_NEWLM, path.c_str(), RTLD_NOW | RTLD_LOCAL)
                                : dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
        if (handle_ == nullptr) error_ = dlerror();
    }
    ~Library() { Unload(); }
    Library(const Library&) = delete;
    Library& operator=(const Library&) = delete;

    const std::string& Error() const { return error_; }
    char* Block() const {
        auto get_block = handle_ != nullptr ? reinterpret_cast<GetBlockFunction>(dlsym(handle_, "GetBlock")) : nullptr;
        return get_block != nullptr ? static_cast<char*>(get_block()) : nullptr;
    }
    void Unload() {
        if (handle_ != nullptr) dlclose(handle_);
        handle_ = nullptr;
    }

private:
    void* handle_ = nullptr;
    std::string error_;
};

// Serves commands until "release" (true), "exit" or the end of input (false).
bool Serve(Library& library, char* block) {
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

enum class ForkMode { kFork, kBareFork, kNamespaceFork, kPidOneClone };

bool ParseMode(const char* text, ForkMode& mode) {
    if (std::strcmp(text, "fork") == 0) mode = ForkMode::kFork;
    else if (std::strcmp(text, "bare-fork") == 0) mode = ForkMode::kBareFork;
    else if (std::strcmp(text, "namespace-fork") == 0) mode = ForkMode::kNamespaceFork;
    else if (std::strcmp(text, "pid-one-clone") == 0) mode = ForkMode::kPidOneClone;
    else return false;
    return true;
}

// A child made without fork handlers: _Fork(), or for kPidOneClone a raw
// clone into a pid namespace of its own.
pid_t BareFork(ForkMode mode) {
    if (mode == ForkMode::kPidOneClone) {
        return static_cast<pid_t>(syscall(SYS_clone, CLONE_NEWPID | SIGCHLD, nullptr, nullptr, nullptr, nullptr));
    }
    return _Fork();
}

// The child ends at once with the library loaded; the parent serves once
// it has gone.
int ChildLeavesFirst(ForkMode mode) {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    if (mode == ForkMode::kNamespaceFork) {
        // A sanitized library needs the sanitizer's run-time, which ends the
        // process when it is loaded a second time, into another namespace.
        Answer("skip a sanitizer's run-time cannot be loaded into a namespace of its own");
        return 0;
    }
#endif
#ifdef __SANITIZE_ADDRESS__
    if (mode == ForkMode::kPidOneClone) {
        Answer("skip LeakSanitizer fails at the exit of a raw clone in a pid namespace of its own");
        return 0;
    }
#endif
    if (mode == ForkMode::kPidOneClone && getpid() != 1) {
        // The first process forked into a new pid namespace is its pid 1.
        if (unshare(CLONE_NEWPID) != 0) {
            Answer(std::string("skip cannot make a pid namespace: ") + std::strerror(errno));
            return 0;
        }
        const pid_t first = fork();
        if (first < 0) return 1;
        if (first == 0) return ChildLeavesFirst(mode);
        int status = 0;
        return waitpid(first, &status, 0) == first && WIFEXITED(status) ? WEXITSTATUS(status) : 1;
    }
    Library library(mode == ForkMode::kNamespaceFork);
    char* block = library.Block();
    if (block == nullptr) {
        Answer(mode == ForkMode::kNamespaceFork ? "skip cannot load the library in a namespace of its own: " +
                                                      library.Error()
                                                : "failed to load");
        return mode == ForkMode::kNamespaceFork ? 0 : 1;
    }
    const bool bare = mode == ForkMode::kBareFork || mode == ForkMode::kPidOneClone;
    const pid_t child = bare ? BareFork(mode) : fork();
    if (child < 0) return 1;
    if (child == 0) std::exit(0);
    int status = 0;
    if (waitpid(child, &status, 0) != child || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        Answer("child failed");
        return 1;
    }
    Answer("forked " + std::to_string(child));
    Serve(library, block);
    return 0;
}

}  // namespace

namespace gmem::test_helper {

int Fork(int argc, char** argv) {
    if (argc > 0 && std::strcmp(argv[0], "--child-leaves-first") == 0) {
        ForkMode mode;
        if (argc < 2 || !ParseMode(argv[1], mode)) {
            Answer("bad fork mode");
            return 2;
        }
        return ChildLeavesFirst(mode);
    }
    const bool no_spare = argc > 0 && std::strcmp(argv[0], "--no-descriptor-to-spare") == 0;
    Library library(false);
    char* block = library.Block();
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
