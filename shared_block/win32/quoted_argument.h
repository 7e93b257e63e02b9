// One argument of a CreateProcess command line, quoted so that the C
// run-time's parser (and CommandLineToArgvW) splits it out again as it was:
// in quotes when it has a space, a tab or a quote (or is empty), a quote
// and the backslashes before it escaped. For the programs that start
// others: gmem hold -- COMMAND, and the tests' child processes.
#pragma once

#include <string>

namespace gmem {

inline std::string QuotedArgument(const std::string& arg) {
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

}  // namespace gmem
