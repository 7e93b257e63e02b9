#include "run_program.h"

#include <spawn.h>
#include <sys/wait.h>

#include <cerrno>
#include <cstring>

extern char** environ;

namespace gmem::tool {

int RunCommandToEnd(const std::vector<std::string>& argv, std::string& error) {
    std::vector<char*> args;
    for (const std::string& arg : argv) args.push_back(const_cast<char*>(arg.c_str()));
    args.push_back(nullptr);
    // gmem's handlers do not pass an exec: the child gets the default
    // actions for the signals gmem catches, and the rest as gmem has them.
    pid_t child = 0;
    const int failed = posix_spawnp(&child, args[0], nullptr, nullptr, args.data(), environ);
    if (failed != 0) {
        error = "cannot run " + argv[0] + ": " + std::strerror(failed);
        return 127;
    }
    int status = 0;
    // Ctrl-C reaches gmem too (its handler lets waitpid return): the block
    // is held until the command has ended all the same.
    while (waitpid(child, &status, 0) < 0) {
        if (errno != EINTR) {
            error = "cannot wait for " + argv[0] + ": " + std::strerror(errno);
            return 127;
        }
    }
    if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
    return WEXITSTATUS(status);
}

}  // namespace gmem::tool
