/*
 * Runs programs with both output streams captured, and helps tests inspect the shared-memory
 * object and the failure report a run leaves behind. A run makes two pipes, forks, drains both
 * pipes to their end and only then reaps the child, so a talkative child is never stuck on a full
 * pipe. The remaining helpers keep no state: they build names from a user ID, look at files
 * without following a final symlink, and take a report apart strictly.
 */
#include "posix_test_support.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "child_process.h"

namespace gmem::posix_test {
namespace {

// Waits on both pipes at once: reading one to its end first could deadlock with a child blocked
// writing to the other.
void ReadBoth(int out_fd, int err_fd, std::string& out, std::string& err) {
    pollfd fds[2] = {{out_fd, POLLIN, 0}, {err_fd, POLLIN, 0}};
    std::string* sinks[2] = {&out, &err};
    int open_count = 2;
    while (open_count > 0) {
        if (poll(fds, 2, -1) < 0) {
            if (errno == EINTR) continue;
            return;
        }
        for (int i = 0; i < 2; ++i) {
            // Without this check, read would block on a pipe that has nothing yet. A hang-up sets
            // revents too, so the end of a stream still gets to read.
            if (fds[i].fd < 0 || fds[i].revents == 0) continue;
            char buffer[4096];
            const ssize_t n = read(fds[i].fd, buffer, sizeof buffer);
            if (n > 0) {
                sinks[i]->append(buffer, static_cast<std::size_t>(n));
            } else if (n == 0 || errno != EINTR) {
                // poll skips negative descriptors, so a finished stream stays in the array without
                // waking the loop. The caller still closes the real descriptor.
                fds[i].fd = -1;
                --open_count;
            }
        }
    }
}

}  // namespace

ProgramResult RunProgram(const std::vector<std::string>& argv) {
    ProgramResult result;
    int out[2], err[2];
    // Close-on-exec keeps the pipe ends out of the new program; the copies dup2 makes do not carry
    // the flag, so its standard streams survive.
    if (pipe2(out, O_CLOEXEC) != 0) return result;
    if (pipe2(err, O_CLOEXEC) != 0) {
        close(out[0]);
        close(out[1]);
        return result;
    }
    std::vector<char*> args;
    // The pointers borrow argv's strings, which outlive the exec. execv wants them non-const but
    // does not write through them.
    for (const std::string& arg : argv) args.push_back(const_cast<char*>(arg.c_str()));
    args.push_back(nullptr);

    const pid_t pid = fork();
    if (pid == 0) {
        const int null_input = open("/dev/null", O_RDONLY);
        dup2(null_input, STDIN_FILENO);
        dup2(out[1], STDOUT_FILENO);
        dup2(err[1], STDERR_FILENO);
        execv(args[0], args.data());
        // Reached only if execv fails. _exit skips the parent's inherited exit handlers and stdio
        // buffers, which exit would run and flush a second time.
        _exit(126);
    }
    // The parent must drop its write ends, or the reads would never see the end of the output.
    close(out[1]);
    close(err[1]);
    if (pid > 0) ReadBoth(out[0], err[0], result.out, result.err);
    close(out[0]);
    close(err[0]);
    if (pid < 0) return result;
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    // A death by signal is folded into the status as shells do: signal 9 gives 137.
    result.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    return result;
}

std::string Built(const std::string& name) { return support::ProgramDirectory() + name; }

std::string BlockObjectName(uid_t uid) { return "/Gmem-" + std::to_string(uid); }
// Linux shows POSIX shared memory under /dev/shm, so user 1000's object is /dev/shm/Gmem-1000.
std::string BlockObjectPath(uid_t uid) { return "/dev/shm" + BlockObjectName(uid); }
std::string BlockObjectPath() { return BlockObjectPath(geteuid()); }

bool PathExists(const std::string& path) {
    struct stat st;
    // lstat looks at the link itself, so a dangling symlink counts as existing.
    return lstat(path.c_str(), &st) == 0;
}

std::string FileBytes(const std::string& path) {
    std::string bytes;
    // O_NONBLOCK keeps the open from hanging on a FIFO, and O_NOFOLLOW refuses a symlink. A
    // refused open and an empty file both give an empty string.
    const int fd = open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return bytes;
    char buffer[4096];
    ssize_t n;
    while ((n = read(fd, buffer, sizeof buffer)) > 0) bytes.append(buffer, static_cast<std::size_t>(n));
    close(fd);
    return bytes;
}

bool ParseReport(const std::string& report, std::uint32_t& offset, std::string& message) {
    const std::string head = "Application Error\nException Exception in module libgmem.so.1 at ";
    const std::size_t digits = head.size();
    // Ten more characters are needed: eight hex digits and the ".\n" after them.
    if (report.compare(0, digits, head) != 0 || report.size() < digits + 10) return false;
    offset = 0;
    for (std::size_t i = digits; i < digits + 8; ++i) {
        const char c = report[i];
        if (!((c >= '0' && c <= '9') || (c >= 'A' && c <= 'F'))) return false;
        // Eight digits fill 32 bits exactly, so nothing overflows: "00001A2B" gives 0x1a2b. The
        // caller's offset is overwritten even if a later check fails.
        offset = offset * 16 + static_cast<std::uint32_t>(c <= '9' ? c - '0' : c - 'A' + 10);
    }
    if (report.compare(digits + 8, 2, ".\n") != 0) return false;
    const std::string tail = ".\n";
    const std::string rest = report.substr(digits + 10);
    if (rest.size() < tail.size() || rest.compare(rest.size() - tail.size(), tail.size(), tail) != 0) {
        return false;
    }
    message = rest.substr(0, rest.size() - tail.size());
    // The message must be a single line, and it is handed back without its closing full stop.
    return message.find('\n') == std::string::npos;
}

bool RunningAsRoot() { return geteuid() == 0; }

}  // namespace gmem::posix_test
