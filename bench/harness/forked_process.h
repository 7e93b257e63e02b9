// A child process made by fork() that runs a function of the benchmark
// program, tells the parent when it is ready, and waits to be told to stop.
#pragma once

#include <sys/types.h>

#include <functional>

namespace gmem::bench {

class ChildSide {
public:
    ChildSide(int ready_fd, int stop_fd) : ready_fd_(ready_fd), stop_fd_(stop_fd) {}
    void Ready() const;
    // Returns once the parent calls Stop() or ends.
    void WaitForStop() const;

private:
    int ready_fd_;
    int stop_fd_;
};

class ForkedProcess {
public:
    // The child runs body and ends with its result as exit status.
    explicit ForkedProcess(const std::function<int(const ChildSide&)>& body);
    ~ForkedProcess();
    ForkedProcess(const ForkedProcess&) = delete;
    ForkedProcess& operator=(const ForkedProcess&) = delete;

    bool Started() const { return pid_ > 0; }
    pid_t Pid() const { return pid_; }
    // False if the child ended before saying it was ready.
    bool WaitReady();
    void Stop();
    // The child's exit status, or -1 if it did not exit normally.
    int Wait();

private:
    pid_t pid_ = -1;
    int ready_fd_ = -1;
    int stop_fd_ = -1;
};

}  // namespace gmem::bench
