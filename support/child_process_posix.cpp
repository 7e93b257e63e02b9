#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <climits>

#include "child_process.h"

extern char** environ;

namespace gmem::support {
namespace {

class PosixChildProcess final : public ChildProcess {
public:
    PosixChildProcess(pid_t pid, int input, int output) : pid_(pid), input_(input), output_(output) {}

    ~PosixChildProcess() override {
        if (pid_ > 0) Kill();
        close(output_);
    }

    bool Send(const std::string& line) override {
        if (input_ < 0) return false;
        const std::string data = line + "\n";
        std::size_t done = 0;
        while (done < data.size()) {
            const ssize_t n = write(input_, data.data() + done, data.size() - done);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) return false;
            done += static_cast<std::size_t>(n);
        }
        return true;
    }

    std::string ReadLine() override {
        std::string line;
        char c;
        for (;;) {
            const ssize_t n = read(output_, &c, 1);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0 || c == '\n') break;
            line += c;
        }
        return line;
    }

    int Wait() override {
        CloseInput();
        if (pid_ <= 0) return -1;
        int status = 0;
        while (waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
        }
        pid_ = -1;
        if (WIFEXITED(status)) return WEXITSTATUS(status);
        return 128 + WTERMSIG(status);
    }

    void Kill() override {
        if (pid_ > 0) kill(pid_, SIGKILL);
        Wait();
    }

    long Id() const override { return static_cast<long>(pid_); }

private:
    void CloseInput() {
        if (input_ >= 0) close(input_);
        input_ = -1;
    }

    pid_t pid_;
    int input_;
    int output_;
};

}  // namespace

std::unique_ptr<ChildProcess> ChildProcess::Start(const std::string& program,
                                                  const std::vector<std::string>& args) {
    int to_child[2], from_child[2];
    if (pipe2(to_child, O_CLOEXEC) != 0) return nullptr;
    if (pipe2(from_child, O_CLOEXEC) != 0) {
        close(to_child[0]);
        close(to_child[1]);
        return nullptr;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, to_child[0], STDIN_FILENO);
    posix_spawn_file_actions_adddup2(&actions, from_child[1], STDOUT_FILENO);

    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(program.c_str()));
    for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
    argv.push_back(nullptr);

    pid_t pid = -1;
    const int error = posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    close(to_child[0]);
    close(from_child[1]);
    if (error != 0) {
        close(to_child[1]);
        close(from_child[0]);
        return nullptr;
    }
    return std::make_unique<PosixChildProcess>(pid, to_child[1], from_child[0]);
}

std::string ProgramDirectory() {
    char path[PATH_MAX];
    const ssize_t length = readlink("/proc/self/exe", path, sizeof path - 1);
    std::string directory(path, length > 0 ? static_cast<std::size_t>(length) : 0);
    return directory.substr(0, directory.find_last_of('/') + 1);
}

long CurrentProcessId() { return static_cast<long>(getpid()); }

std::string SiblingProgram(const std::string& name) { return ProgramDirectory() + name; }

}  // namespace gmem::support
