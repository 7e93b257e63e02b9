// What the tests, the benchmarks and the demo share beyond running
// programs: starting and ending holders (test_helper hold), and on POSIX
// where the block's object lives, the clock their logs use, and the
// question the holders' locks answer.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#ifndef _WIN32
#include <sys/types.h>
#endif

#include "child_process.h"

namespace gmem::support {

// A program that uses the block calls this before anything else. Under
// Windows (Wine, a session of the build's own) and in a /dev/shm of its own
// (scripts/private-shm.sh) it does nothing. In the machine's /dev/shm it
// says so on standard error and, while a live process holds the machine's
// block, ends the program with kSkipStatus rather than touch that block.
void StopIfMachineBlockIsHeld(const char* program);

// The exit status of a program that would not run (CTest's SKIP_RETURN_CODE).
constexpr int kSkipStatus = 77;

// test_helper, built beside this program.
std::string HelperProgram();

// Starts `program` with `args` (by default this build's test_helper in its
// hold role) and has it load the library; `loaded` is its answer
// ("loaded <address>" when it did). Null when it could not be started.
std::unique_ptr<ChildProcess> StartHolder(std::string& loaded, const std::string& program = HelperProgram(),
                                          const std::vector<std::string>& args = {"hold"});

// Has `holder` unload the library (`unloaded` is its answer, "unloaded"
// when it did) and end; returns its exit status and resets it.
int EndHolder(std::unique_ptr<ChildProcess>& holder, std::string& unloaded);

#ifndef _WIN32
// The block's object for a user: "/Gmem-<uid>", and its file in /dev/shm;
// without a uid, this process's effective user's.
std::string BlockObjectName(uid_t uid);
std::string BlockObjectPath(uid_t uid);
std::string BlockObjectPath();

// CLOCK_MONOTONIC in nanoseconds: one clock for every process of a run.
std::uint64_t Now();

// Whether an open file description other than `fd`'s holds an OFD lock
// that a lock of `type` (F_RDLCK, F_WRLCK) on `length` bytes from `start`
// (0: to the end) would conflict with. False when the query itself fails.
bool OfdLockConflicts(int fd, short type, off_t start, off_t length);

// Whether some process keeps a lock on the holder byte of the file at
// `path` (a live holder, or one making or removing the block). False when
// the file cannot be opened.
bool HolderByteLocked(const std::string& path);
#endif

}  // namespace gmem::support
