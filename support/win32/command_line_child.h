// What only Windows programs can be given: a UTF-16 command line.
#pragma once

#include <string>

#include "child_process.h"

namespace gmem::support {

// Runs `program` with `command_line` passed as it is (quoted as a Windows
// shell would pass it, program name first), captured as RunProgram does.
ProgramResult RunProgramWithCommandLine(const std::wstring& program, const std::wstring& command_line);

}  // namespace gmem::support
