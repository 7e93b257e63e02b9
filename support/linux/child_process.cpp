// ChildProcess on Linux: pipes, posix_spawn, and fork for a function of
// this program; its own directory from /proc/self/exe.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <mutex>

#include "child_process.h"

// Runs other processes and exchanges lines of text with them over a pair of pipes, one each way.
// Start and Fork both make the pipes, close the child's ends in the parent and hand the other two
// ends and the pid to a PosixChildProcess, which owns them from then on. ParentEnds is the
// process-wide list of such ends, which a forked child needs in order to close what it inherited.
// RunProgram keeps no such object: it collects a program's output and errors to their end, then
// reaps it.
extern char** environ;

namespace gmem::support {
namespace {

// Reaps `pid`: its exit status, or 128 + the signal that ended it.
int ExitStatus(pid_t pid) {
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    // An exit with 3 gives 3; an end by SIGKILL (9) gives 128 + 9 = 137.
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

bool WriteLine(int fd, const std::string& line) {
    if (fd < 0) return false;
    const std::string data = line + "\n";
    std::size_t done = 0;
    while (done < data.size()) {
        // A pipe may take fewer bytes than offered, so the next round goes on from the first
        // unsent one.
        const ssize_t n = write(fd, data.data() + done, data.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        done += static_cast<std::size_t>(n);
    }
    return true;
}

// Reads a byte at a time because nothing keeps surplus bytes between calls: a larger read could
// swallow the start of the next line. An empty line, the end of input and a read error can all
// give an empty string; a last line without its newline is returned as it is.
std::string ReadLineFrom(int fd) {
    std::string line;
    char c;
    for (;;) {
        const ssize_t n = read(fd, &c, 1);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0 || c == '\n') break;
        line += c;
    }
    return line;
}

// This process's ends of the pipes of every child not yet waited for.
// Close-on-exec keeps them from a started program; a forked child, which
// execs nothing, closes them itself: holding another child's input open
// would keep that child from ever seeing its end.
class ParentEnds {
public:
    static void Add(int fd) {
        const std::lock_guard<std::mutex> lock(mutex_);
        fds_.push_back(fd);
    }
    static void Remove(int fd) {
        const std::lock_guard<std::mutex> lock(mutex_);
        fds_.erase(std::remove(fds_.begin(), fds_.end(), fd), fds_.end());
    }
    // Taken before the fork: the child must not lock a mutex that another
    // thread may have held at that moment.
    static std::vector<int> Copy() {
        const std::lock_guard<std::mutex> lock(mutex_);
        return fds_;
    }

private:
    static inline std::mutex mutex_;
    static inline std::vector<int> fds_;
};

class PosixChildProcess final : public ChildProcess {
public:
    PosixChildProcess(pid_t pid, int input, int output) : pid_(pid), input_(input), output_(output) {
        ParentEnds::Add(input_);
        ParentEnds::Add(output_);
    }

    // A child not yet reaped is killed and waited for here, so none outlives its object. After
    // Wait, just the output end is left to close.
    ~PosixChildProcess() override {
        if (pid_ > 0) Kill();
        ParentEnds::Remove(output_);
        close(output_);
    }

    bool Send(const std::string& line) override { return WriteLine(input_, line); }

    std::string ReadLine() override { return ReadLineFrom(output_); }

    int Wait() override {
        // Closed before blocking: a child that reads until its input ends would otherwise never
        // exit. Nothing reads output_ during the wait, so a child stuck on a full pipe keeps this
        // call blocked.
        CloseInput();
        if (pid_ <= 0) return -1;
        const int status = ExitStatus(pid_);
        // Marks the child as reaped. Its pid may be reused, and kill with -1 would signal far more
        // than one process, hence the pid_ > 0 checks.
        pid_ = -1;
        return status;
    }

    void Kill() override {
        if (pid_ > 0) kill(pid_, SIGKILL);
        Wait();
    }

    long Id() const override { return static_cast<long>(pid_); }

    // WUNTRACED makes waitpid report a stop as well as an end. If the child has ended instead,
    // this call has reaped it and its status is dropped: a later Wait returns -1.
    bool WaitStopped() override {
        if (pid_ <= 0) return false;
        int status = 0;
        pid_t reaped;
        while ((reaped = waitpid(pid_, &status, WUNTRACED)) < 0 && errno == EINTR) {
        }
        if (reaped != pid_) return false;
        if (WIFSTOPPED(status)) return true;
        CloseInput();
        pid_ = -1;
        return false;
    }

    void Continue() override {
        if (pid_ > 0) kill(pid_, SIGCONT);
    }

private:
    void CloseInput() {
        if (input_ < 0) return;
        // Removed from the list before the close: once closed, the number can be reused by another
        // thread, whose new entry would then be removed instead.
        ParentEnds::Remove(input_);
        close(input_);
        input_ = -1;
    }

    pid_t pid_;
    int input_;
    int output_;
};

// Two pipes, all four ends close-on-exec; none when either fails.
bool MakePipes(int (&first)[2], int (&second)[2]) {
    if (pipe2(first, O_CLOEXEC) != 0) return false;
    if (pipe2(second, O_CLOEXEC) == 0) return true;
    close(first[0]);
    close(first[1]);
    return false;
}

// An argument vector as exec takes it: the strings' characters, then null.
std::vector<char*> Pointers(const std::vector<std::string>& strings) {
    // The pointers refer into `strings`, which must stay alive and unchanged until the exec or
    // spawn is done.
    std::vector<char*> pointers;
    for (const std::string& text : strings) pointers.push_back(const_cast<char*>(text.c_str()));
    pointers.push_back(nullptr);
    return pointers;
}

// Reads both pipes to their end at once, so neither can fill and stall
// the writer.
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
            // revents also reports a hang-up or error that was not asked for; the read below then
            // yields the remaining bytes, 0 or the error.
            if (fds[i].fd < 0 || fds[i].revents == 0) continue;
            char buffer[4096];
            const ssize_t n = read(fds[i].fd, buffer, sizeof buffer);
            if (n > 0) {
                sinks[i]->append(buffer, static_cast<std::size_t>(n));
            } else if (n == 0 || errno != EINTR) {
                // poll ignores a negative descriptor, so the finished pipe drops out while the
                // other is still read.
                fds[i].fd = -1;
                --open_count;
            }
        }
    }
}

}  // namespace

std::unique_ptr<ChildProcess> ChildProcess::Start(const std::string& program,
                                                  const std::vector<std::string>& args) {
    int to_child[2], from_child[2];
    if (!MakePipes(to_child, from_child)) return nullptr;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The duplicates lose close-on-exec, so the program keeps them as its standard streams while
    // the original pipe ends close. Standard error is inherited.
    posix_spawn_file_actions_adddup2(&actions, to_child[0], STDIN_FILENO);
    posix_spawn_file_actions_adddup2(&actions, from_child[1], STDOUT_FILENO);

    std::vector<std::string> strings = {program};
    strings.insert(strings.end(), args.begin(), args.end());
    std::vector<char*> argv = Pointers(strings);

    pid_t pid = -1;
    const int error = posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    // While the parent held a copy of the child's output end, ReadLine could never see the end of
    // the output.
    close(to_child[0]);
    close(from_child[1]);
    if (error != 0) {
        close(to_child[1]);
        close(from_child[0]);
        return nullptr;
    }
    return std::make_unique<PosixChildProcess>(pid, to_child[1], from_child[0]);
}

namespace {
// The status of a forked child whose parent no longer reads it.
constexpr int kParentGoneStatus = 3;
}  // namespace

void ParentLink::Send(const std::string& line) const {
    // _exit skips the exit handlers and stdio buffers copied from the parent.
    if (!WriteLine(to_parent_, line)) _exit(kParentGoneStatus);
}

std::string ParentLink::ReadLine() const { return ReadLineFrom(from_parent_); }

std::unique_ptr<ChildProcess> ChildProcess::Fork(const std::function<int(const ParentLink&)>& body) {
    int to_child[2], from_child[2];
    if (!MakePipes(to_child, from_child)) return nullptr;
    const std::vector<int> other_children = ParentEnds::Copy();
    const pid_t pid = fork();
    if (pid == 0) {
        for (const int fd : other_children) close(fd);
        close(to_child[1]);
        close(from_child[0]);
        _exit(body(ParentLink(to_child[0], from_child[1])));
    }
    close(to_child[0]);
    close(from_child[1]);
    if (pid < 0) {
        close(to_child[1]);
        close(from_child[0]);
        return nullptr;
    }
    return std::make_unique<PosixChildProcess>(pid, to_child[1], from_child[0]);
}

ProgramResult RunProgram(const std::vector<std::string>& argv) {
    ProgramResult result;
    int out[2], err[2];
    if (!MakePipes(out, err)) return result;
    std::vector<char*> args = Pointers(argv);

    const pid_t pid = fork();
    if (pid == 0) {
        const int null_input = open("/dev/null", O_RDONLY);
        dup2(null_input, STDIN_FILENO);
        dup2(out[1], STDOUT_FILENO);
        dup2(err[1], STDERR_FILENO);
        execv(args[0], args.data());
        // Reached when execv fails; the caller sees 126 as if the program had returned it.
        _exit(126);
    }
    close(out[1]);
    close(err[1]);
    // Read before reaping: a child blocked on a full pipe would never exit.
    if (pid > 0) ReadBoth(out[0], err[0], result.out, result.err);
    close(out[0]);
    close(err[0]);
    if (pid > 0) result.status = ExitStatus(pid);
    return result;
}

std::string ProgramDirectory() {
    char path[PATH_MAX];
    const ssize_t length = readlink("/proc/self/exe", path, sizeof path - 1);
    std::string directory(path, length > 0 ? static_cast<std::size_t>(length) : 0);
    // Keeps the last slash, so a name can be appended directly: "/opt/bin/run" gives "/opt/bin/".
    // If readlink failed, npos + 1 wraps to 0 and the result is empty.
    return directory.substr(0, directory.find_last_of('/') + 1);
}

long CurrentProcessId() { return static_cast<long>(getpid()); }

std::string SiblingProgram(const std::string& name) { return ProgramDirectory() + name; }

}  // namespace gmem::support
