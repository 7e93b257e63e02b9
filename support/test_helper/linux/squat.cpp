// test_helper squat: puts an object of its own at a shared-memory name and
// keeps it there, as another program might.
//
//   test_helper squat NAME MODE SIZE CONTENT [hold | hold-making]
//
// Creates NAME (it must not exist) with octal MODE, SIZE bytes and CONTENT
// at offset 0. "hold" keeps the shared holder lock the library's holders
// keep; "hold-making" locks the holder byte exclusively instead, as a
// process that is alone and making the block, and then stops itself
// (SIGSTOP; SIGHUP, which an orphaned process group gets, is ignored).
// Answers "ready" when done, then keeps the object
// until "exit" or the end of its input; it takes no other command.
#include <fcntl.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "block_layout.h"
#include "roles.h"

namespace {

bool LockHolderByte(int fd, short type) {
    struct flock lock = gmem_holder_lock(type);
    return fcntl(fd, F_OFD_SETLK, &lock) == 0;
}

}  // namespace

namespace gmem::test_helper {

int Squat(int argc, char** argv) {
    if (argc < 4) {
        std::fprintf(stderr, "usage: test_helper squat NAME MODE SIZE CONTENT [hold|hold-making]\n");
        return 2;
    }
    const auto mode = static_cast<mode_t>(std::strtoul(argv[1], nullptr, 8));
    const auto size = static_cast<off_t>(std::strtol(argv[2], nullptr, 10));
    const std::string content = argv[3];
    const std::string how = argc > 4 ? argv[4] : "";

    const int fd = shm_open(argv[0], O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, mode);
    if (fd < 0 || fchmod(fd, mode) != 0 || ftruncate(fd, size) != 0 ||
        pwrite(fd, content.data(), content.size(), 0) != static_cast<ssize_t>(content.size())) {
        std::perror("test_helper squat");
        return 1;
    }
    if (how == "hold" && !LockHolderByte(fd, F_RDLCK)) return 1;
    if (how == "hold-making" && !LockHolderByte(fd, F_WRLCK)) return 1;
    Answer("ready");
    if (how == "hold-making") {
        // Stopped, it must keep its lock whatever becomes of its process
        // group: once that is orphaned (the test's runner ends before it,
        // say) the kernel sends it SIGHUP and SIGCONT, and SIGHUP's
        // default would end it. Let go on, it keeps the lock all the same.
        signal(SIGHUP, SIG_IGN);
        raise(SIGSTOP);
    }
    for (std::string line; ReadCommand(line) && line != "exit";) Answer("bad command: " + line);
    return 0;
}

}  // namespace gmem::test_helper
