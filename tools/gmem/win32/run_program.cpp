#include <windows.h>

#include "observer.h"
#include "run_program.h"

namespace gmem::tool {
namespace {

// `arg` as the C run-time's command-line parser reads it back: in quotes
// when it has a space, a tab or a quote (or is empty), a quote and the
// backslashes before it escaped.
std::string Quoted(const std::string& arg) {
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

}  // namespace

int RunCommandToEnd(const std::vector<std::string>& argv, std::string& error) {
    std::string command_line;
    for (const std::string& arg : argv) command_line += (command_line.empty() ? "" : " ") + Quoted(arg);
    STARTUPINFOA startup = {};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process = {};
    // The program is found as the command line's first word is: beside
    // gmem.exe, in the current directory, then on PATH.
    if (!CreateProcessA(nullptr, command_line.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr, &startup,
                        &process)) {
        error = "cannot run " + argv[0] + ": " + gmem::observer::ErrorText(GetLastError());
        return 127;
    }
    CloseHandle(process.hThread);
    DWORD status = 127;
    if (WaitForSingleObject(process.hProcess, INFINITE) != WAIT_OBJECT_0 ||
        !GetExitCodeProcess(process.hProcess, &status)) {
        error = "cannot wait for " + argv[0] + ": " + gmem::observer::ErrorText(GetLastError());
        status = 127;
    }
    CloseHandle(process.hProcess);
    return static_cast<int>(status);
}

}  // namespace gmem::tool
