#include <windows.h>

#include "observer.h"
#include "quoted_argument.h"
#include "run_program.h"

namespace gmem::tool {

int RunCommandToEnd(const std::vector<std::string>& argv, std::string& error) {
    std::string command_line;
    for (const std::string& arg : argv) command_line += (command_line.empty() ? "" : " ") + QuotedArgument(arg);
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
