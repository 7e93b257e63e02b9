// as_user USER PROGRAM [ARGS...]: runs PROGRAM as USER (root only).
#include <grp.h>
#include <pwd.h>
#include <unistd.h>

#include <cstdio>

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: as_user USER PROGRAM [ARGS...]\n");
        return 2;
    }
    const passwd* user = getpwnam(argv[1]);
    // Groups and gid must change first: once setuid has dropped root, the process may no longer
    // change them.
    if (user == nullptr || setgroups(0, nullptr) != 0 || setgid(user->pw_gid) != 0 ||
        setuid(user->pw_uid) != 0) {
        std::perror("as_user");
        return 126;
    }
    // PROGRAM becomes its own argv[0]; execv returns only on failure.
    execv(argv[2], argv + 2);
    std::perror("as_user");
    return 126;
}
