// test_helper reuse-descriptor LOG: a daemon's start. It loads the library,
// closes every descriptor above standard error (closefrom), opens LOG for
// appending at the library's old number, writes to it, unloads the library, and writes to LOG again. It takes no
// command; it says, one line each:
//   "reused" | "not reused <library's number> <LOG's number>"
//   "unloaded"
//   "log open" | "log closed"    whether LOG's descriptor outlived the unload
#include <fcntl.h>
#include <unistd.h>

#include <cstring>
#include <string>

#include "library_loader.h"
#include "roles.h"

namespace {

bool Append(int fd, const char* line) {
    const ssize_t length = static_cast<ssize_t>(std::strlen(line));
    return write(fd, line, static_cast<std::size_t>(length)) == length;
}

}  // namespace

namespace gmem::test_helper {

int ReuseDescriptor(int argc, char** argv) {
    if (argc < 1) {
        Answer("usage: test_helper reuse-descriptor LOG");
        return 2;
    }
    gmem::support::LoadedLibrary library;
    if (library.GetBlockEntry() == nullptr || library.GetBlockEntry()() == nullptr) {
        Answer("failed to load");
        return 1;
    }
    const auto objects = OpenBlockObjects();
    const int library_fd = objects.size() == 1 ? objects.front().first : -1;
    closefrom(STDERR_FILENO + 1);
    int log = open(argv[0], O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0600);
    if (log < 0) {
        Answer("cannot open the log");
        return 1;
    }
    // A lower number may have been free before (the library's may not be
    // the lowest): the log goes to the library's all the same.
    if (library_fd > log && dup3(log, library_fd, O_CLOEXEC) == library_fd) {
        close(log);
        log = library_fd;
    }
    Answer(log == library_fd ? "reused" : "not reused " + std::to_string(library_fd) + " " + std::to_string(log));
    Append(log, "before unload\n");
    library.Unload();
    Answer("unloaded");
    const bool open = fcntl(log, F_GETFD) >= 0 && Append(log, "after unload\n");
    Answer(open ? "log open" : "log closed");
    return 0;
}

}  // namespace gmem::test_helper
