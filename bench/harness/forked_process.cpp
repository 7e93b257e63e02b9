/*
 * Forks a child to run a given function and links it to the parent with two pipes. The child
 * writes one byte to say it is ready; the parent closes its stop end to release the child. The
 * parent's ends are also listed in one shared vector, so that children forked later can close the
 * copies they inherit.
 */
#include "forked_process.h"

#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <vector>

namespace gmem::bench {
namespace {

// The parent's ends of every live child's pipes. A new child closes them:
// holding another child's stop pipe open would keep that child waiting.
std::vector<int>& ParentSideFds() {
    static std::vector<int> fds;
    return fds;
}

void Forget(int fd) {
    auto& fds = ParentSideFds();
    fds.erase(std::remove(fds.begin(), fds.end(), fd), fds.end());
}

void CloseParentSide(int& fd) {
    if (fd < 0) return;
    Forget(fd);
    close(fd);
    fd = -1;
}

}  // namespace

void ChildSide::Ready() const {
    const char byte = 'r';
    (void)!write(ready_fd_, &byte, 1);
}

void ChildSide::WaitForStop() const {
    char byte;
    while (read(stop_fd_, &byte, 1) > 0) {
    }
}

ForkedProcess::ForkedProcess(const std::function<int(const ChildSide&)>& body) {
    int ready[2], stop[2];
    if (pipe(ready) != 0) return;
    if (pipe(stop) != 0) {
        close(ready[0]);
        close(ready[1]);
        return;
    }
    pid_ = fork();
    if (pid_ == 0) {
        close(ready[0]);
        close(stop[1]);
        for (const int fd : ParentSideFds()) close(fd);
        ParentSideFds().clear();
        // _exit skips the exit handlers and buffered output copied from the parent, which would
        // otherwise run or be printed twice.
        _exit(body(ChildSide(ready[1], stop[0])));
    }
    // With this copy closed, WaitReady() reads end of file if the child dies early, instead of
    // blocking.
    close(ready[1]);
    close(stop[0]);
    ready_fd_ = ready[0];
    stop_fd_ = stop[1];
    ParentSideFds().push_back(ready_fd_);
    ParentSideFds().push_back(stop_fd_);
    if (pid_ < 0) Stop();
}

ForkedProcess::~ForkedProcess() { Wait(); }

bool ForkedProcess::WaitReady() {
    char byte;
    return ready_fd_ >= 0 && read(ready_fd_, &byte, 1) == 1;
}

void ForkedProcess::Stop() { CloseParentSide(stop_fd_); }

int ForkedProcess::Wait() {
    Stop();
    CloseParentSide(ready_fd_);
    if (pid_ <= 0) return -1;
    int status = 0;
    const pid_t waited = waitpid(pid_, &status, 0);
    // Forgetting the pid makes a second Wait(), such as the destructor's, return -1 without
    // waiting again.
    pid_ = -1;
    return waited > 0 && WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

}  // namespace gmem::bench
