// test_helper: the one program the tests and the demo run beside themselves
// to play a part, one role per run (as a test runner runs roles of itself):
//
//   test_helper ROLE [ARGS...]
//
// The protocol, the same for every role: the helper reads commands from
// standard input, one per line ("\r\n" is accepted), and writes one answer
// line on standard output for each, flushed at once. A role may announce
// itself with one line before its first command (fork: "forked <pid>",
// squat on POSIX: "ready"). "exit" and the end of input end every role;
// an unknown command is answered "bad command: <line>". The roles that
// only report (probe, stress) take no command: they write their lines and
// end. A role that cannot be set up ends with a non-zero status (fork and
// probe also say why on standard output, the others on standard error).
//
// Roles (the commands of each are in its source file):
//   hold                  a process that holds the block on command
//                         (hold.cpp); the default users of the block
//   squat ...             another program that takes the block's name its
//                         own way (linux/squat.cpp, win32/squat.cpp)
// POSIX only:
//   fork [--no-descriptor-to-spare | --child-leaves-first MODE]
//                         loads the library, then forks without exec
//                         (linux/fork.cpp)
//   probe [--limit nofile|fsize|as] [--private-full-shm]
//                         loads the library as a plugin host would and
//                         says what it got (linux/probe.cpp)
//   stress LOG CYCLES WORKER
//                         attaches and releases the block, logging what it
//                         finds (linux/stress.cpp)
//   as-user USER ROLE [ARGS...]
//                         plays ROLE as USER (root only; linux/as_user.cpp)
//   with-umask MASK ROLE [ARGS...]
//                         plays ROLE with the octal file mode creation
//                         mask MASK (linux/as_user.cpp)
//   reuse-descriptor LOG  loads the library, closes its descriptors and
//                         opens LOG at the library's old number, as a
//                         daemon would (linux/reuse_descriptor.cpp)
//   closed-streams FD...  loads the library with those standard streams
//                         closed, writes to them, forks
//                         (linux/closed_streams.cpp)
//   cancelled-thread load|unload
//                         a thread with a cancellation pending loads or
//                         unloads the library (linux/cancelled_thread.cpp)
//   jail                  a holder that unloads in a mount namespace with
//                         a block of its own (linux/jail.cpp)
//
// The library itself is loaded at run time, from beside this program:
// what the tests check of a program linked to it is left to programs of
// their own.
#include <cstdio>
#include <cstring>
#include <iostream>
#include <string>

#ifndef _WIN32
#include <unistd.h>
#endif

#include "roles.h"

namespace gmem::test_helper {

bool ReadCommand(std::string& line) {
    line.clear();
#ifdef _WIN32
    if (!std::getline(std::cin, line)) return false;
#else
    char c;
    bool any = false;
    while (read(STDIN_FILENO, &c, 1) == 1) {
        any = true;
        if (c == '\n') break;
        line += c;
    }
    if (!any) return false;
#endif
    if (!line.empty() && line.back() == '\r') line.pop_back();
    return true;
}

void Answer(const std::string& text) {
    const std::string line = text + "\n";
#ifdef _WIN32
    std::fwrite(line.data(), 1, line.size(), stdout);
    std::fflush(stdout);
#else
    if (write(STDOUT_FILENO, line.data(), line.size()) < 0) _exit(1);
#endif
}

}  // namespace gmem::test_helper

namespace {

struct Role {
    const char* name;
    int (*play)(int argc, char** argv);
};

constexpr Role kRoles[] = {
    {"hold", gmem::test_helper::Hold},
    {"squat", gmem::test_helper::Squat},
#ifndef _WIN32
    {"fork", gmem::test_helper::Fork},
    {"probe", gmem::test_helper::Probe},
    {"stress", gmem::test_helper::Stress},
    {"as-user", gmem::test_helper::AsUser},
    {"with-umask", gmem::test_helper::WithUmask},
    {"reuse-descriptor", gmem::test_helper::ReuseDescriptor},
    {"closed-streams", gmem::test_helper::ClosedStreams},
    {"cancelled-thread", gmem::test_helper::CancelledThread},
    {"jail", gmem::test_helper::Jail},
#endif
};

}  // namespace

int main(int argc, char** argv) {
    if (argc > 1) {
        for (const Role& role : kRoles) {
            if (std::strcmp(argv[1], role.name) == 0) return role.play(argc - 2, argv + 2);
        }
    }
    std::fprintf(stderr, "usage: test_helper ROLE [ARGS...]; roles:");
    for (const Role& role : kRoles) std::fprintf(stderr, " %s", role.name);
    std::fprintf(stderr, "\n");
    return 2;
}
