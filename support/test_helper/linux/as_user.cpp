// Roles that play another role in a process set up otherwise, by running
// this program again (what they set is kept across exec):
//   test_helper as-user USER ROLE [ARGS...]: with the user's ids (root only)
//   test_helper with-umask MASK ROLE [ARGS...]: with the octal umask MASK
#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "roles.h"

namespace {

// This program's path; read before the ids change, as a process whose ids
// changed may be refused its own /proc entries.
bool ThisProgram(char (&self)[PATH_MAX]) { return readlink("/proc/self/exe", self, sizeof self - 1) > 0; }

// Runs `self` with ROLE [ARGS...]; returns only on failure.
int PlayAgain(char* self, int argc, char** argv, const char* who) {
    std::vector<char*> args = {self};
    args.insert(args.end(), argv, argv + argc);
    args.push_back(nullptr);
    execv(self, args.data());
    std::perror(who);
    return 126;
}

}  // namespace

namespace gmem::test_helper {

int AsUser(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: test_helper as-user USER ROLE [ARGS...]\n");
        return 2;
    }
    char self[PATH_MAX] = {};
    const passwd* user = getpwnam(argv[0]);
    if (!ThisProgram(self) || user == nullptr || setgroups(0, nullptr) != 0 || setgid(user->pw_gid) != 0 ||
        setuid(user->pw_uid) != 0) {
        std::perror("test_helper as-user");
        return 126;
    }
    return PlayAgain(self, argc - 1, argv + 1, "test_helper as-user");
}

int WithUmask(int argc, char** argv) {
    char* end = nullptr;
    const unsigned long mask = argc >= 2 ? std::strtoul(argv[0], &end, 8) : 0;
    if (argc < 2 || end == argv[0] || *end != '\0' || mask > 0777) {
        std::fprintf(stderr, "usage: test_helper with-umask MASK ROLE [ARGS...]\n");
        return 2;
    }
    char self[PATH_MAX] = {};
    if (!ThisProgram(self)) {
        std::perror("test_helper with-umask");
        return 126;
    }
    umask(static_cast<mode_t>(mask));
    return PlayAgain(self, argc - 1, argv + 1, "test_helper with-umask");
}

}  // namespace gmem::test_helper
