#include <windows.h>

#include "child_process.h"

namespace gmem::support {
namespace {

// Quotes one argument for CreateProcess's command line, as the MSVC
// run-time splits it again.
std::string QuoteArgument(const std::string& arg) {
    if (!arg.empty() && arg.find_first_of(" \t\"") == std::string::npos) return arg;
    std::string quoted = "\"";
    std::size_t backslashes = 0;
    for (char c : arg) {
        if (c == '\\') {
            ++backslashes;
            continue;
        }
        quoted.append(c == '"' ? backslashes * 2 + 1 : backslashes, '\\');
        backslashes = 0;
        quoted += c;
    }
    quoted.append(backslashes * 2, '\\');
    return quoted + "\"";
}

class Win32ChildProcess final : public ChildProcess {
public:
    Win32ChildProcess(PROCESS_INFORMATION info, HANDLE input, HANDLE output)
        : info_(info), input_(input), output_(output) {}

    ~Win32ChildProcess() override {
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
        CloseInput();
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
        WaitForSingleObject(info_.hProcess, INFINITE);
        CloseProcess();
    }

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
    SECURITY_ATTRIBUTES inheritable = {sizeof inheritable, nullptr, TRUE};
    HANDLE child_in_read, child_in_write, child_out_read, child_out_write;
    if (!CreatePipe(&child_in_read, &child_in_write, &inheritable, 0)) return nullptr;
    if (!CreatePipe(&child_out_read, &child_out_write, &inheritable, 0)) {
        CloseHandle(child_in_read);
        CloseHandle(child_in_write);
        return nullptr;
    }
    // Our ends stay in this process only.
    SetHandleInformation(child_in_write, HANDLE_FLAG_INHERIT, 0);
    SetHandleInformation(child_out_read, HANDLE_FLAG_INHERIT, 0);

    std::string command_line = QuoteArgument(program);
    for (const std::string& arg : args) command_line += " " + QuoteArgument(arg);

    STARTUPINFOA startup = {};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = child_in_read;
    startup.hStdOutput = child_out_write;
    startup.hStdError = GetStdHandle(STD_ERROR_HANDLE);
    PROCESS_INFORMATION info = {};
    const BOOL started = CreateProcessA(program.c_str(), command_line.data(), nullptr, nullptr,
                                        TRUE, 0, nullptr, nullptr, &startup, &info);
    CloseHandle(child_in_read);
    CloseHandle(child_out_write);
    if (!started) {
        CloseHandle(child_in_write);
        CloseHandle(child_out_read);
        return nullptr;
    }
    return std::make_unique<Win32ChildProcess>(info, child_in_write, child_out_read);
}

std::string ProgramDirectory() {
    char path[MAX_PATH + 1];
    const DWORD length = GetModuleFileNameA(nullptr, path, MAX_PATH);
    std::string directory(path, length);
    return directory.substr(0, directory.find_last_of("\\/") + 1);
}

long CurrentProcessId() { return static_cast<long>(GetCurrentProcessId()); }

std::string SiblingProgram(const std::string& name) { return ProgramDirectory() + name + ".exe"; }

}  // namespace gmem::support
