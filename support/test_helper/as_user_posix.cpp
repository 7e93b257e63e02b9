// test_helper as-user USER ROLE [ARGS...]: plays ROLE as USER (root only),
// by running this program again with the user's ids.
#include <grp.h>
#include <pwd.h>
#include <unistd.h>

#include <climits>
#include <cstdio>
#include <vector>

#include "roles.h"

namespace gmem::test_helper {

int AsUser(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: test_helper as-user USER ROLE [ARGS...]\n");
        return 2;
    }
    char self[PATH_MAX] = {};
    const passwd* user = getpwnam(argv[0]);
    if (readlink("/proc/self/exe", self, sizeof self - 1) <= 0 || user == nullptr ||
        setgroups(0, nullptr) != 0 || setgid(user->pw_gid) != 0 || setuid(user->pw_uid) != 0) {
        std::perror("test_helper as-user");
        return 126;
    }
    std::vector<char*> args = {self};
    args.insert(args.end(), argv + 1, argv + argc);
    args.push_back(nullptr);
    execv(self, args.data());
    std::perror("test_helper as-user");
    return 126;
}

}  // namespace gmem::test_helper
