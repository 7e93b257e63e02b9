// What the POSIX tests share: running helper programs, where the block's
// object lives, the fixture of tests on its name, and reading the
// load-failure report.
#pragma once

#include <signal.h>
#include <sys/mman.h>
#include <sys/types.h>
#include <unistd.h>

#include <cstdint>
#include <string>
#include <vector>

#include <gtest/gtest.h>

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

// The base of a fixture whose tests use this user's block name: the name
// must be free when each test starts, and is removed when it ends. A
// subject that ends before it is told to leaves its pipe closed, which
// must not be a SIGPIPE here.
template <class Base = ::testing::Test>
class OnTheBlockName : public Base {
protected:
    void SetUp() override {
        signal(SIGPIPE, SIG_IGN);
        ASSERT_FALSE(PathExists(BlockObjectPath())) << "the name is not free to begin with";
    }
    void TearDown() override { shm_unlink(BlockObjectName(geteuid()).c_str()); }
};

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
