// A child process driven through its standard input and output, one line
// at a time: what the tests and the demo use to run block holders side by
// side.
#pragma once

#include <memory>
#include <string>
#include <vector>

namespace gmem::support {

class ChildProcess {
public:
    // Starts `program` with `args`; its standard input and output are pipes
    // to this process, its standard error is this process's. Null when the
    // program could not be started.
    static std::unique_ptr<ChildProcess> Start(const std::string& program,
                                               const std::vector<std::string>& args);

    virtual ~ChildProcess() = default;

    // Writes one line (a newline is added). False once the pipe is closed.
    virtual bool Send(const std::string& line) = 0;
    // Reads one line without its newline; empty at end of output.
    virtual std::string ReadLine() = 0;
    // Closes the child's standard input and waits for its exit status.
    virtual int Wait() = 0;
    // Ends the child at once (SIGKILL, TerminateProcess) and reaps it.
    virtual void Kill() = 0;
    // The child's process id.
    virtual long Id() const = 0;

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
