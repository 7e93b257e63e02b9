// A forked process that runs a function of the test's own, with a line
// channel each way: the subjects and scenes of the fault table run the
// library's code in these.
#pragma once

#include <fcntl.h>
#include <signal.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <functional>
#include <string>

namespace gmem::linux_test {

class Forked {
public:
    explicit Forked(const std::function<void(Forked&)>& body) {
        int down[2], up[2];
        if (pipe2(down, O_CLOEXEC) != 0 || pipe2(up, O_CLOEXEC) != 0) return;
        pid_ = fork();
        if (pid_ == 0) {
            close(down[1]);
            close(up[0]);
            in_ = down[0];
            out_ = up[1];
            body(*this);
            _exit(0);
        }
        close(down[0]);
        close(up[1]);
        out_ = down[1];
        in_ = up[0];
    }
    ~Forked() {
        if (pid_ > 0) {
            kill(pid_, SIGKILL);
            Wait();
        }
        if (in_ >= 0) close(in_);
        if (out_ >= 0) close(out_);
    }
    Forked(const Forked&) = delete;
    Forked& operator=(const Forked&) = delete;

    // From a successful fork until the process has been waited for.
    bool Running() const { return pid_ > 0; }
    void Say(const std::string& line) {
        const std::string text = line + "\n";
        if (write(out_, text.data(), text.size()) != static_cast<ssize_t>(text.size())) _exit(3);
    }
    // One line, without its newline; "" at the end of the other side's output.
    std::string ReadLine() {
        std::string line;
        char c;
        while (read(in_, &c, 1) == 1 && c != '\n') line += c;
        return line;
    }
    int Wait() {
        int status = 0;
        if (pid_ > 0 && waitpid(pid_, &status, 0) == pid_) {
            pid_ = 0;
            status_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        }
        return status_;
    }
    void Kill() {
        if (pid_ > 0) kill(pid_, SIGKILL);
        Wait();
    }
    // Waits until the process has stopped itself; false if it ended.
    bool WaitStopped() {
        int status = 0;
        return pid_ > 0 && waitpid(pid_, &status, WUNTRACED) == pid_ && WIFSTOPPED(status);
    }
    void Continue() {
        if (pid_ > 0) kill(pid_, SIGCONT);
    }

private:
    pid_t pid_ = -1;
    int in_ = -1, out_ = -1;
    int status_ = -1;
};

}  // namespace gmem::linux_test
