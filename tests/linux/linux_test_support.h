// What the POSIX tests share: running helper programs, where the block's
// object lives, and reading the load-failure report.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <string>
#include <vector>

#include "child_process.h"
#include "test_support.h"

namespace gmem::linux_test {

using support::BlockObjectName;
using support::BlockObjectPath;
using support::HolderByteLocked;
using support::Now;
using support::OfdLockConflicts;
using support::ProgramResult;
using support::RunProgram;

// A program or library built beside the tests.
std::string Built(const std::string& name);

bool PathExists(const std::string& path);
// The file's bytes, without following a final symbolic link; empty when
// it cannot be read.
std::string FileBytes(const std::string& path);

// The two messages as the report shows them on a UTF-8 terminal.
inline const std::string kNotCreatedShown = "Не создан file-mapping Obj";
inline const std::string kCouldNotMapShown = "Could not map file";

// Takes apart "Application Error\nException Exception in module
// libgmem.so.1 at XXXXXXXX.\n<message>.\n" and the line that may follow,
// "cause: <cause>\n" (`cause` is empty without it). False if `report` has
// any other shape (a lower-case hex digit, say, or anything after it).
bool ParseReport(const std::string& report, std::uint32_t& offset, std::string& message, std::string& cause);

// True when run as root, which some cases need (another user, a mount).
bool RunningAsRoot();

}  // namespace gmem::linux_test
