/*
 * Runs a program as a child process and times it from spawn to exit, with a median helper for the
 * resulting samples. Spawn copies the arguments and builds an environment, then passes posix_spawn
 * arrays of pointers into those strings, so both string vectors must stay alive and unchanged
 * until that call returns. A failed pipe or spawn returns the default result, with ok false.
 */
#include "spawned_program.h"

#include <spawn.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>

#include "test_support.h"

extern char** environ;

namespace gmem::bench {
namespace {

std::vector<std::string> Environment(const std::string& library_directory) {
    std::vector<std::string> environment;
    for (char** entry = environ; *entry != nullptr; ++entry) {
        // The 16 characters include the '=', so a longer name such as LD_LIBRARY_PATH_X is kept.
        if (std::strncmp(*entry, "LD_LIBRARY_PATH=", 16) != 0) environment.emplace_back(*entry);
    }
    environment.push_back("LD_LIBRARY_PATH=" + library_directory);
    return environment;
}

std::vector<char*> Pointers(std::vector<std::string>& strings) {
    std::vector<char*> pointers;
    for (std::string& s : strings) pointers.push_back(s.data());
    // posix_spawn finds the end of both arrays by this null pointer.
    pointers.push_back(nullptr);
    return pointers;
}

}  // namespace

SpawnResult Spawn(const std::vector<std::string>& argv, const std::string& library_directory, bool capture) {
    std::vector<std::string> arguments = argv;
    std::vector<std::string> environment = Environment(library_directory);
    const std::vector<char*> arg_pointers = Pointers(arguments);
    const std::vector<char*> env_pointers = Pointers(environment);
    SpawnResult result;

    int out[2] = {-1, -1};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (capture) {
        if (pipe(out) != 0) {
            posix_spawn_file_actions_destroy(&actions);
            return result;
        }
        posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
        posix_spawn_file_actions_addclose(&actions, out[0]);
        posix_spawn_file_actions_addclose(&actions, out[1]);
    }
    pid_t pid = -1;
    // Copying strings and making the pipe stay outside the measured time; draining captured output
    // falls inside it.
    const std::uint64_t begin = support::Now();
    const int error = posix_spawn(&pid, arg_pointers[0], capture ? &actions : nullptr, nullptr,
                                  arg_pointers.data(), env_pointers.data());
    if (capture) {
        // While this process held a write end, the read loop would never see end of file.
        close(out[1]);
        if (error == 0) {
            // Read to the end first, so a child with much to say never
            // waits on a full pipe while this process waits for it.
            char buffer[4096];
            ssize_t count;
            while ((count = read(out[0], buffer, sizeof buffer)) > 0) result.out.append(buffer, count);
        }
        close(out[0]);
    }
    posix_spawn_file_actions_destroy(&actions);
    if (error != 0) return result;
    int status = 0;
    const bool waited = waitpid(pid, &status, 0) == pid;
    result.seconds = static_cast<double>(support::Now() - begin) * 1e-9;
    // A child killed by a signal fails WIFEXITED and so counts as failed.
    result.ok = waited && WIFEXITED(status) && WEXITSTATUS(status) == 0;
    return result;
}

double Median(std::vector<double> values) {
    if (values.empty()) return 0;
    const std::size_t middle = values.size() / 2;
    std::nth_element(values.begin(), values.begin() + middle, values.end());
    if (values.size() % 2 != 0) return values[middle];
    const double upper = values[middle];
    // nth_element left nothing larger before middle, so the lower middle value is that part's
    // maximum: {4, 1, 3, 2} gives upper 3, lower 2, median 2.5.
    const double lower = *std::max_element(values.begin(), values.begin() + middle);
    return (lower + upper) / 2;
}

}  // namespace gmem::bench
