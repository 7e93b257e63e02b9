/*
 * Runs child processes with their standard streams on pipes, in two ways. ChildProcess::Start
 * returns an object to talk with line by line, while RunProgram and RunProgramWithCommandLine go
 * through RunCaptured, which runs a child to its end and collects both outputs and the exit
 * status. Either way the pipes are made first, the child is launched with its ends, and this
 * process then closes its own copies of those ends. Reading depends on that last step, because a
 * pipe reports its end only once every write handle to it is closed.
 */
#include <windows.h>

#include <thread>

#include "child_process.h"
#include "command_line_child.h"
#include "quoted_argument.h"

namespace gmem::support {
namespace {

enum class ChildEnd { kRead, kWrite };

// A pipe whose `child` end a child inherits; the other end stays in this
// process only.
bool ChildPipe(HANDLE& read_end, HANDLE& write_end, ChildEnd child) {
    // CreatePipe applies one inheritance setting to both ends, so both start out inheritable and
    // the parent's end has the flag taken off afterwards. If a child inherited the parent's write
    // end of its own input, it would never see that input end.
    SECURITY_ATTRIBUTES inheritable = {sizeof inheritable, nullptr, TRUE};
    if (!CreatePipe(&read_end, &write_end, &inheritable, 0)) return false;
    SetHandleInformation(child == ChildEnd::kRead ? write_end : read_end, HANDLE_FLAG_INHERIT, 0);
    return true;
}

// Two pipes for a child: the first's `first_child` end and the second's
// write end are the child's. None when either fails.
bool ChildPipes(HANDLE& first_read, HANDLE& first_write, ChildEnd first_child, HANDLE& second_read,
                HANDLE& second_write) {
    if (!ChildPipe(first_read, first_write, first_child)) return false;
    if (ChildPipe(second_read, second_write, ChildEnd::kWrite)) return true;
    // The first pipe already exists when the second fails, so it is closed here and a caller that
    // gets false has nothing to clean up.
    CloseHandle(first_read);
    CloseHandle(first_write);
    return false;
}

// Start-up information (STARTUPINFOA or STARTUPINFOW) that gives a child
// these standard handles.
template <typename StartupInfo>
StartupInfo WithStandardHandles(HANDLE input, HANDLE output, HANDLE error) {
    StartupInfo startup = {};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = input;
    startup.hStdOutput = output;
    startup.hStdError = error;
    return startup;
}

// Starts `program` with the given standard handles (inheritable ones).
bool Launch(const std::string& program, const std::vector<std::string>& args, HANDLE input,
            HANDLE output, HANDLE error, PROCESS_INFORMATION& info) {
    // The program name goes first because the child takes the first word of the command line as
    // its argv[0]; `args` therefore holds only what follows it.
    std::string command_line = gmem::QuotedArgument(program);
    for (const std::string& arg : args) command_line += " " + gmem::QuotedArgument(arg);

    STARTUPINFOA startup = WithStandardHandles<STARTUPINFOA>(input, output, error);
    // The TRUE lets the child inherit handles, which the standard handles need. It covers every
    // inheritable handle of this process, not just those three.
    return CreateProcessA(program.c_str(), command_line.data(), nullptr, nullptr, TRUE, 0, nullptr,
                          nullptr, &startup, &info) != FALSE;
}

// Everything until the writer closes its end.
std::string ReadToEnd(HANDLE pipe) {
    std::string data;
    char buffer[4096];
    // ReadFile fails with a broken pipe once the last write handle is closed and the data is
    // drained, and that failure is the normal way out of the loop.
    DWORD got = 0;
    while (ReadFile(pipe, buffer, sizeof buffer, &got, nullptr) && got > 0) data.append(buffer, got);
    return data;
}

// Owns the process handles and the parent's two pipe ends. A null input_ means the input is
// already closed, and a null info_.hProcess means the process was already waited for or killed;
// the methods test these, so repeated calls close nothing twice.
class Win32ChildProcess final : public ChildProcess {
public:
    Win32ChildProcess(PROCESS_INFORMATION info, HANDLE input, HANDLE output)
        : info_(info), input_(input), output_(output) {}

    ~Win32ChildProcess() override {
        // A child still running is terminated, not waited for. After Wait or Kill only the output
        // pipe is left to close.
        if (info_.hProcess != nullptr) Kill();
        if (output_ != nullptr) CloseHandle(output_);
    }

    bool Send(const std::string& line) override {
        if (input_ == nullptr) return false;
        const std::string data = line + "\n";
        DWORD written = 0;
        return WriteFile(input_, data.data(), static_cast<DWORD>(data.size()), &written, nullptr) &&
               written == data.size();
    }

    // Reads one byte at a time so that nothing past the newline is taken from the pipe and lost to
    // the next call. Carriage returns are dropped, so "loaded\r\n" gives "loaded". At the end of
    // the output it returns what it has so far, so an empty result can be a blank line or the end.
    std::string ReadLine() override {
        std::string line;
        char c;
        DWORD got = 0;
        while (ReadFile(output_, &c, 1, &got, nullptr) && got == 1) {
            if (c == '\n') break;
            if (c != '\r') line += c;
        }
        return line;
    }

    int Wait() override {
        // Closing the input first lets a child that reads until its input ends finish; otherwise
        // the endless wait below could block on it.
        CloseInput();
        // The exit code is available once: a second Wait, or a Wait after Kill, returns -1.
        if (info_.hProcess == nullptr) return -1;
        WaitForSingleObject(info_.hProcess, INFINITE);
        DWORD code = 0;
        GetExitCodeProcess(info_.hProcess, &code);
        CloseProcess();
        return static_cast<int>(code);
    }

    void Kill() override {
        CloseInput();
        if (info_.hProcess == nullptr) return;
        TerminateProcess(info_.hProcess, 137);
        // TerminateProcess only starts the termination, so this wait makes sure the process has
        // ended when Kill returns.
        WaitForSingleObject(info_.hProcess, INFINITE);
        CloseProcess();
    }

    // Still answers after the process has ended, since CloseProcess leaves dwProcessId as it was.
    long Id() const override { return static_cast<long>(info_.dwProcessId); }

private:
    void CloseInput() {
        if (input_ != nullptr) CloseHandle(input_);
        input_ = nullptr;
    }
    void CloseProcess() {
        CloseHandle(info_.hThread);
        CloseHandle(info_.hProcess);
        info_.hProcess = nullptr;
    }

    PROCESS_INFORMATION info_;
    HANDLE input_;
    HANDLE output_;
};

}  // namespace

std::unique_ptr<ChildProcess> ChildProcess::Start(const std::string& program,
                                                  const std::vector<std::string>& args) {
    HANDLE child_in_read, child_in_write, child_out_read, child_out_write;
    if (!ChildPipes(child_in_read, child_in_write, ChildEnd::kRead, child_out_read, child_out_write)) {
        return nullptr;
    }
    PROCESS_INFORMATION info = {};
    // The child shares this process's standard error, so its messages appear there and are not
    // mixed into the lines ReadLine returns.
    const bool started = Launch(program, args, child_in_read, child_out_write,
                                GetStdHandle(STD_ERROR_HANDLE), info);
    // The child has its own copies by now. Keeping child_out_write open here would leave ReadLine
    // waiting forever after the child has exited.
    CloseHandle(child_in_read);
    CloseHandle(child_out_write);
    if (!started) {
        CloseHandle(child_in_write);
        CloseHandle(child_out_read);
        return nullptr;
    }
    // From here the object owns both remaining pipe ends and the process handles.
    return std::make_unique<Win32ChildProcess>(info, child_in_write, child_out_read);
}

namespace {

// Runs what `launch` starts with empty standard input and both outputs
// captured, to its end.
template <typename Launcher>
ProgramResult RunCaptured(Launcher launch) {
    ProgramResult result;
    HANDLE out_read, out_write, err_read, err_write;
    if (!ChildPipes(out_read, out_write, ChildEnd::kWrite, err_read, err_write)) return result;
    // The handle to NUL must be inheritable too, or the child could not use it as its standard
    // input.
    SECURITY_ATTRIBUTES inheritable = {sizeof inheritable, nullptr, TRUE};
    HANDLE no_input = CreateFileA("NUL", GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                  &inheritable, OPEN_EXISTING, 0, nullptr);
    PROCESS_INFORMATION info = {};
    // Wine's CreateProcess can fail at once now and then under load; a
    // program that could not be started is not what a test looks at, so
    // it is tried once more, and a second failure is told in `err`.
    bool started = launch(no_input, out_write, err_write, info);
    if (!started) {
        Sleep(100);
        started = launch(no_input, out_write, err_write, info);
        // The error code is fetched before the CloseHandle calls below, which could replace it.
        if (!started) result.err = "cannot start the program: error " + std::to_string(GetLastError());
    }
    if (no_input != INVALID_HANDLE_VALUE) CloseHandle(no_input);
    // Both write ends must be closed before the reads start, or ReadToEnd would never see the end
    // of either pipe.
    CloseHandle(out_write);
    CloseHandle(err_write);
    if (started) {
        // Both pipes at once, so neither can fill and stall the child.
        std::thread error_reader([&] { result.err = ReadToEnd(err_read); });
        result.out = ReadToEnd(out_read);
        // The join comes before `result` is returned, because the thread writes result.err through
        // a reference.
        error_reader.join();
        WaitForSingleObject(info.hProcess, INFINITE);
        DWORD code = 0;
        GetExitCodeProcess(info.hProcess, &code);
        result.status = static_cast<int>(code);
        CloseHandle(info.hThread);
        CloseHandle(info.hProcess);
    }
    CloseHandle(out_read);
    CloseHandle(err_read);
    return result;
}

}  // namespace

ProgramResult RunProgram(const std::vector<std::string>& argv) {
    // With no program to name, the result keeps its default values and nothing is launched.
    if (argv.empty()) return ProgramResult{};
    const std::vector<std::string> args(argv.begin() + 1, argv.end());
    return RunCaptured([&](HANDLE input, HANDLE output, HANDLE error, PROCESS_INFORMATION& info) {
        return Launch(argv[0], args, input, output, error, info);
    });
}

ProgramResult RunProgramWithCommandLine(const std::wstring& program, const std::wstring& command_line) {
    return RunCaptured([&](HANDLE input, HANDLE output, HANDLE error, PROCESS_INFORMATION& info) {
        STARTUPINFOW startup = WithStandardHandles<STARTUPINFOW>(input, output, error);
        // CreateProcessW may write into the command line it is given, so each attempt gets a fresh
        // copy and a retry starts from the unchanged text.
        std::wstring line = command_line;
        return CreateProcessW(program.c_str(), line.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr,
                              &startup, &info) != FALSE;
    });
}

std::string ProgramDirectory() {
    char path[MAX_PATH + 1];
    const DWORD length = GetModuleFileNameA(nullptr, path, MAX_PATH);
    std::string directory(path, length);
    // The last separator is kept, so a name can be appended directly: for "C:\b\t.exe" it is found
    // at index 4 and the first 5 characters, "C:\b\", remain. Without a separator, npos + 1 wraps
    // to 0 and the result is empty.
    return directory.substr(0, directory.find_last_of("\\/") + 1);
}

long CurrentProcessId() { return static_cast<long>(GetCurrentProcessId()); }

std::string SiblingProgram(const std::string& name) { return ProgramDirectory() + name + ".exe"; }

}  // namespace gmem::support
