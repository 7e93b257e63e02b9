// test_helper closed-streams FD...: a program started with some of its
// standard streams closed (`>&-`, as daemons and cron lines are), which
// loads the library, writes a line to each standard stream as its ordinary
// output would, and forks once. It takes no command; it reports on a
// descriptor of its own, duplicated from standard output before the
// closes:
//   block zeros | block nonzero | block null   what the block holds after the writes
//   lowest <n>                                 the lowest descriptor on the object
//   child lowest <n>                           the same in the fork child
// ("lowest none" when there is none.)
#include <sys/wait.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

#include "library_loader.h"
#include "roles.h"

namespace {

int report = -1;

void Report(const std::string& text) {
    const std::string line = text + "\n";
    if (write(report, line.data(), line.size()) < 0) _exit(1);
}

std::string Lowest() {
    int lowest = -1;
    for (const auto& object : gmem::test_helper::OpenBlockObjects()) {
        if (lowest < 0 || object.first < lowest) lowest = object.first;
    }
    return lowest < 0 ? "none" : std::to_string(lowest);
}

}  // namespace

namespace gmem::test_helper {

int ClosedStreams(int argc, char** argv) {
    report = fcntl(STDOUT_FILENO, F_DUPFD_CLOEXEC, 10);
    if (report < 0) return 1;
    for (int i = 0; i < argc; ++i) close(std::atoi(argv[i]));

    gmem::support::LoadedLibrary library;
    const auto* block = library.GetBlockEntry() != nullptr
                            ? static_cast<const unsigned char*>(library.GetBlockEntry()())
                            : nullptr;
    for (int fd = 0; fd <= 2; ++fd) {
        const char text[] = "ordinary output\n";
        if (write(fd, text, sizeof text - 1) < 0) {
            // a closed stream: the write fails, as it would without the library
        }
    }
    int nonzero = 0;
    for (int i = 0; block != nullptr && i < GMEM_BLOCK_SIZE; ++i) nonzero += block[i] != 0;
    Report(std::string("block ") + (block == nullptr ? "null" : nonzero == 0 ? "zeros" : "nonzero"));
    Report("lowest " + Lowest());

    const pid_t child = fork();
    if (child < 0) return 1;
    if (child == 0) {
        Report("child lowest " + Lowest());
        _exit(0);
    }
    int status = 0;
    return waitpid(child, &status, 0) == child && WIFEXITED(status) ? WEXITSTATUS(status) : 1;
}

}  // namespace gmem::test_helper
