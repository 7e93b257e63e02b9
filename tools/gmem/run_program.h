// `gmem hold -- COMMAND [ARG]...`: COMMAND run to its end while gmem holds
// the block.
#pragma once

#include <string>
#include <vector>

namespace gmem::tool {

// Runs `argv` (argv[0] looked up on PATH as a shell would) with gmem's
// standard streams and waits for it. Returns its exit status: 128 + the
// signal's number when a signal ended it (POSIX), 127 with `error` set
// when it could not be started.
int RunCommandToEnd(const std::vector<std::string>& argv, std::string& error);

}  // namespace gmem::tool
