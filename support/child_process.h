// A child process driven through pipes, one line at a time: what the
// tests, the benchmarks and the demo use to run block holders side by side.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace gmem::support {

#ifndef _WIN32
// A forked child's end of its two pipes to its parent.
class ParentLink {
public:
    ParentLink(int from_parent, int to_parent) : from_parent_(from_parent), to_parent_(to_parent) {}
    // Writes one line (a newline is added) for the parent's ReadLine. A
    // child that can no longer tell its parent anything ends here, as
    // SIGPIPE would end it, rather than go on unheard.
    void Send(const std::string& line) const;
    // Reads one line the parent sent; empty at end, once the parent has
    // closed its end (Wait).
    std::string ReadLine() const;

private:
    int from_parent_;
    int to_parent_;
};
#endif

class ChildProcess {
public:
    // Starts `program` with `args`; its standard input and output are pipes
    // to this process, its standard error is this process's. Null when the
    // program could not be started.
    static std::unique_ptr<ChildProcess> Start(const std::string& program,
                                               const std::vector<std::string>& args);

#ifndef _WIN32
    // Forks a child that runs `body` with its end of the pipes and ends with
    // its result as exit status, without exec: the child shares this
    // program's code and memory as they were at the fork. Null when a pipe
    // or the fork fails.
    static std::unique_ptr<ChildProcess> Fork(const std::function<int(const ParentLink&)>& body);
#endif

    virtual ~ChildProcess() = default;

    // Writes one line (a newline is added). False once the pipe is closed.
    virtual bool Send(const std::string& line) = 0;
    // Reads one line without its newline; empty at end of output.
    virtual std::string ReadLine() = 0;
    // Closes the child's standard input and waits for its exit status.
    virtual int Wait() = 0;
    // Ends the child at once (SIGKILL, TerminateProcess) and reaps it; the
    // destructor does this to a child not yet waited for.
    virtual void Kill() = 0;
    // The child's process id; on Linux -1 once it has been waited for.
    virtual long Id() const = 0;

#ifndef _WIN32
    // Waits until the child has stopped (SIGSTOP); false when it ended
    // instead, and is then reaped as by Wait.
    virtual bool WaitStopped() = 0;
    // Lets a stopped child go on (SIGCONT).
    virtual void Continue() = 0;
#endif

    // Send, then read the answer.
    std::string Request(const std::string& line) {
        return Send(line) ? ReadLine() : std::string();
    }
};

// How a program run by RunProgram ended and what it wrote.
struct ProgramResult {
    int status = -1;  // exit status; on POSIX 128 + signal when killed
    std::string out;
    std::string err;
};

// Runs argv[0] (a path) with the rest as its arguments to its end, with
// standard output and error captured and standard input empty.
ProgramResult RunProgram(const std::vector<std::string>& argv);

// Directory of the running program, with a trailing separator.
std::string ProgramDirectory();

// This process's id.
long CurrentProcessId();

// Name of an executable built beside this one (adds ".exe" on Windows).
std::string SiblingProgram(const std::string& name);

}  // namespace gmem::support
