// What is at the block's name, or what the process lacks, when the block
// cannot be had: each case ends in its message on standard error, a load
// refused (the dlopen caller's GetBlock is null), nothing held, and
// whatever someone else keeps at the name left as it was.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>

#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "child_process.h"
#include "linux_test_support.h"

namespace {

using gmem::support::ChildProcess;
using namespace gmem::linux_test;

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
// Only NoAddressSpaceLeftForTheView reads this, to skip itself.
constexpr bool kSanitized = true;
#else
constexpr bool kSanitized = false;
#endif
#ifdef GMEM_TEST_UBSAN
constexpr bool kUndefinedBehaviorSanitizer = true;
#else
constexpr bool kUndefinedBehaviorSanitizer = false;
#endif

// link() cannot cross file systems, so the hard link case needs its target beside the block's
// object. TearDown removes it after each case.
const std::string kLinkTarget = "/dev/shm/gmem-test-link-target";

// kNotCreated and kCouldNotMap both expect a null block and differ in the message shown;
// kFreshBlock expects a block of zeros and an empty standard error.
enum class Outcome { kNotCreated, kCouldNotMap, kFreshBlock };

// What a case leaves at the name, and whatever keeps it there.
struct Scene {
    std::unique_ptr<ChildProcess> squatter;
    // It is a grandchild of the test, so there is only its pid to end it by. TearDown must not
    // pass on the -1: kill(-1, SIGKILL) would go to every process the test may signal.
    pid_t orphan = -1;   // a squatter in a process group of its own
    // The write end of the orphan's standard input, kept open so that the orphan meets no end of
    // file there before TearDown.
    int orphan_input = -1;
};

struct BadState {
    const char* label;
    // Puts the state in place; returns why that is not possible here, or "".
    std::string (*plant)(Scene& scene);
    std::vector<std::string> probe_args;
    Outcome outcome;
    // The report's cause line after "cause: <object's path>: " (refusals).
    const char* cause;
    // Checks what must be as it was afterwards.
    void (*check)(const Scene& scene);
};

// Names the case in gtest's messages.
void PrintTo(const BadState& state, std::ostream* out) { *out << state.label; }

// Does not follow a link, so the link cases see the link itself. When nothing is at the path the
// result stays zeroed, and a zero st_mode is no file type: S_ISDIR and the like are false.
struct stat Lstat(const std::string& path) {
    struct stat st = {};
    lstat(path.c_str(), &st);
    return st;
}

// O_EXCL makes this fail rather than write over something already there. Content shorter than
// `size` is followed by zeros: "target" in 1000 bytes leaves 994 of them.
void PlantFile(const std::string& path, mode_t mode, off_t size, const std::string& content) {
    const int fd = open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, mode);
    ASSERT_GE(fd, 0) << path;
    // The mode given to open() is cut by the umask: under 077, 0644 would become 0600 and no
    // longer be open to group and others.
    EXPECT_EQ(fchmod(fd, mode), 0);
    EXPECT_EQ(ftruncate(fd, size), 0);
    EXPECT_EQ(pwrite(fd, content.data(), content.size(), 0), static_cast<ssize_t>(content.size()));
    close(fd);
}

// A squatter (test_helper squat, as `user` when given) that has put its
// object in place.
std::string StartSquatter(Scene& scene, const std::vector<std::string>& args, const char* user = nullptr) {
    // The name is the one for the test's own user even when the squatter runs as somebody else, so
    // that a foreign object lies where the probe looks.
    std::vector<std::string> role = {"squat", BlockObjectName(geteuid())};
    role.insert(role.end(), args.begin(), args.end());
    // This goes in front of the role, giving for example: as-user nobody squat NAME 600 1000
    // planted.
    if (user != nullptr) role.insert(role.begin(), {"as-user", user});
    scene.squatter = ChildProcess::Start(Built("test_helper"), role);
    // Waiting for "ready" keeps the probe from starting before the object is in place.
    if (!scene.squatter || scene.squatter->ReadLine() != "ready") return "test_helper squat failed";
    return "";
}

// A squatter making the block, stopped, whose process group is then
// orphaned: the group's other process, its parent, ends. The kernel then
// sends SIGHUP and SIGCONT to the group, as it does to stopped jobs a shell
// leaves behind; the squatter must still hold its lock.
std::string StartOrphanedSquatter(Scene& scene) {
    // `input` becomes the squatter's standard input. `output` carries two lines: "ready" from the
    // squatter, then its pid from its parent.
    int input[2], output[2];
    if (pipe2(input, O_CLOEXEC) != 0 || pipe2(output, O_CLOEXEC) != 0) return "no pipes";
    const std::string helper = Built("test_helper"), name = BlockObjectName(geteuid());
    const pid_t parent = fork();
    if (parent == 0) {
        // The squatter inherits this new group, so once this process has ended nobody is left in
        // it but the squatter.
        setpgid(0, 0);
        const pid_t squatter = fork();
        if (squatter == 0) {
            // dup2 leaves close-on-exec off on the copies, so these two ends outlast the exec
            // while the original descriptors close.
            dup2(input[0], STDIN_FILENO);
            dup2(output[1], STDOUT_FILENO);
            execl(helper.c_str(), helper.c_str(), "squat", name.c_str(), "600", "1000", "stopped", "hold-making",
                  static_cast<char*>(nullptr));
            _exit(127);
        }
        // Its pid for the test, once it has stopped; then this process ends.
        int status = 0;
        // WUNTRACED makes waitpid return on a stop as well as on an end. Only the squatter's
        // parent can wait for it, which is why the pid comes through the pipe and not from the
        // test.
        const bool stopped = squatter > 0 && waitpid(squatter, &status, WUNTRACED) == squatter && WIFSTOPPED(status);
        const std::string line = (stopped ? std::to_string(squatter) : std::string("-1")) + "\n";
        _exit(write(output[1], line.data(), line.size()) == static_cast<ssize_t>(line.size()) ? 0 : 1);
    }
    close(input[0]);
    // With this copy open, the read below would never see the end of the pipe if both children
    // died early.
    close(output[1]);
    scene.orphan_input = input[1];
    // A live squatter keeps the pipe open as its standard output, so the loop ends on the second
    // newline; end of file ends it only when the children are gone.
    std::string lines;
    char c;
    while (std::count(lines.begin(), lines.end(), '\n') < 2 && read(output[0], &c, 1) == 1) lines += c;
    close(output[0]);
    int status = 0;
    // Once the parent is reaped the group is orphaned, so the probe starts after that change and
    // not during it.
    if (parent < 0 || waitpid(parent, &status, 0) != parent || status != 0) return "the squatter's parent failed";
    if (lines.rfind("ready\n", 0) != 0) return "test_helper squat failed";
    // The 6 characters of "ready" and its newline are skipped: "ready\n4321\n" gives 4321. A
    // squatter that ended instead of stopping gives -1.
    scene.orphan = static_cast<pid_t>(std::stol(lines.substr(6)));
    return scene.orphan > 0 ? "" : "the squatter did not stop";
}

// The whole length is compared, but only the first bytes of the content: for 1000 and "planted", 7
// of the 1000.
void ExpectFile(const std::string& path, off_t size, const std::string& starts_with) {
    const std::string bytes = FileBytes(path);
    EXPECT_EQ(bytes.size(), static_cast<std::size_t>(size));
    EXPECT_EQ(bytes.compare(0, starts_with.size(), starts_with), 0) << "its bytes were changed";
}

void ExpectNameFree(const Scene&) { EXPECT_FALSE(PathExists(BlockObjectPath())) << "left behind"; }

// Labels become part of the test names, so they must be unique and hold only letters, digits and
// underscores.
const BadState kBadStates[] = {
    {"Directory",
     [](Scene&) { return mkdir(BlockObjectPath().c_str(), 0700) == 0 ? "" : std::string("mkdir failed"); },
     {}, Outcome::kNotCreated, "cannot be opened (EINVAL)",
     [](const Scene&) { EXPECT_TRUE(S_ISDIR(Lstat(BlockObjectPath()).st_mode)); }},
    {"Fifo",
     [](Scene&) { return mkfifo(BlockObjectPath().c_str(), 0600) == 0 ? "" : std::string("mkfifo failed"); },
     {}, Outcome::kNotCreated, "is not a regular file",
     [](const Scene&) { EXPECT_TRUE(S_ISFIFO(Lstat(BlockObjectPath()).st_mode)); }},
    {"SymbolicLinkToAFitObject",
     [](Scene&) {
         // Mode and size are those of an object that would fit, so the refusal can only come from
         // the link.
         PlantFile(kLinkTarget, 0600, 1000, "target");
         return symlink(kLinkTarget.c_str(), BlockObjectPath().c_str()) == 0 ? "" : std::string("symlink failed");
     },
     {}, Outcome::kNotCreated, "cannot be opened (ELOOP)",
     [](const Scene&) {
         EXPECT_TRUE(S_ISLNK(Lstat(BlockObjectPath()).st_mode));
         ExpectFile(kLinkTarget, 1000, "target");
         EXPECT_FALSE(HolderByteLocked(kLinkTarget));
     }},
    // A second name for one of the user's own files: what is there is not
    // the block's to reset.
    {"HardLinkToAFileOfTheUser",
     [](Scene&) {
         PlantFile(kLinkTarget, 0600, 10, "user file");
         return link(kLinkTarget.c_str(), BlockObjectPath().c_str()) == 0 ? "" : std::string("link failed");
     },
     {}, Outcome::kNotCreated, "has more than one link",
     [](const Scene&) {
         // One inode under both names shows that the link was neither replaced nor removed.
         EXPECT_EQ(Lstat(BlockObjectPath()).st_ino, Lstat(kLinkTarget).st_ino);
         ExpectFile(kLinkTarget, 10, "user file");
         EXPECT_FALSE(HolderByteLocked(kLinkTarget));
     }},
    {"AnotherUsersObject",
     [](Scene& scene) {
         // Starting the squatter as another user takes root.
         if (!RunningAsRoot()) return std::string("needs root to plant an object as nobody");
         return StartSquatter(scene, {"600", "1000", "planted"}, "nobody");
     },
     {}, Outcome::kNotCreated, "belongs to another user",
     [](const Scene&) {
         EXPECT_EQ(Lstat(BlockObjectPath()).st_uid, 65534u);
         ExpectFile(BlockObjectPath(), 1000, "planted");
     }},
    {"ObjectOpenToGroupAndOthers",
     [](Scene&) {
         PlantFile(BlockObjectPath(), 0644, 1000, "planted");
         return std::string();
     },
     {}, Outcome::kNotCreated, "is open to group or others",
     [](const Scene&) {
         // The mode must not have been tightened to make the object fit.
         EXPECT_EQ(Lstat(BlockObjectPath()).st_mode & 0777, 0644u);
         ExpectFile(BlockObjectPath(), 1000, "planted");
     }},
    {"TooSmallWithALiveHolder",
     [](Scene& scene) { return StartSquatter(scene, {"600", "10", "squatter10", "hold"}); },
     {}, Outcome::kCouldNotMap, "is smaller than the block and has a live holder",
     [](const Scene&) {
         ExpectFile(BlockObjectPath(), 10, "squatter10");
         EXPECT_TRUE(HolderByteLocked(BlockObjectPath())) << "the holder lost its lock";
     }},
    {"TooSmallWithNoHolder",
     [](Scene&) {
         // The size is the same 10 bytes as in the case before; what differs is that PlantFile
         // leaves no process holding a lock, so the leftover may be replaced.
         PlantFile(BlockObjectPath(), 0600, 10, "leftover10");
         return std::string();
     },
     {}, Outcome::kFreshBlock, "", ExpectNameFree},
    {"NoDescriptorsLeft",
     [](Scene&) {
         return kUndefinedBehaviorSanitizer
                    ? std::string("UBSan's vptr check reads memory through a pipe it cannot open then")
                    : std::string();
     },
     {"--limit", "nofile"},
     // The report's text is converted for the terminal all the same.
     Outcome::kNotCreated, "cannot be opened (EMFILE)", ExpectNameFree},
    {"FileSizeLimitBelowTheBlock", [](Scene&) { return std::string(); },
     {"--limit", "fsize"}, Outcome::kNotCreated, "would pass the file size limit", ExpectNameFree},
    {"NoAddressSpaceLeftForTheView",
     [](Scene&) {
         return kSanitized ? std::string("a sanitizer's run-time needs address space of its own to report")
                           : std::string();
     },
     {"--limit", "as"}, Outcome::kCouldNotMap, "cannot be mapped (ENOMEM)", ExpectNameFree},
    {"FullSharedMemoryFileSystem",
     [](Scene&) { return RunningAsRoot() ? std::string() : std::string("needs root to mount a tmpfs"); },
     {"--private-full-shm"}, Outcome::kNotCreated, "has no room for the block (ENOSPC)", ExpectNameFree},
    {"HolderStoppedWhileMakingTheBlock",
     [](Scene& scene) { return StartSquatter(scene, {"600", "1000", "stopped", "hold-making"}); },
     {}, Outcome::kNotCreated, "is held by a process that does not finish making or removing it",
     [](const Scene&) {
         ExpectFile(BlockObjectPath(), 1000, "stopped");
         EXPECT_TRUE(HolderByteLocked(BlockObjectPath()));
     }},
    {"HolderStoppedWhileMakingTheBlockInAnOrphanedGroup", StartOrphanedSquatter, {}, Outcome::kNotCreated,
     "is held by a process that does not finish making or removing it",
     [](const Scene&) {
         ExpectFile(BlockObjectPath(), 1000, "stopped");
         // Had SIGHUP ended the squatter, its lock would be gone and the case would prove nothing
         // about a stopped holder.
         EXPECT_TRUE(HolderByteLocked(BlockObjectPath()));
     }},
};

class BadStateTest : public ::testing::TestWithParam<BadState> {
protected:
    // gtest runs this after a skip or a failed assertion too, so the next case finds the name
    // free. Holders are ended before their object is removed.
    void TearDown() override {
        if (scene_.squatter) scene_.squatter->Kill();
        if (scene_.orphan > 0) kill(scene_.orphan, SIGKILL);  // init reaps it
        if (scene_.orphan_input >= 0) close(scene_.orphan_input);
        const std::string path = BlockObjectPath();
        // unlink() does not remove a directory. Lstat makes a link to anything count as a link, so
        // the name goes here and the target below.
        if (S_ISDIR(Lstat(path).st_mode)) {
            rmdir(path.c_str());
        } else {
            unlink(path.c_str());
        }
        unlink(kLinkTarget.c_str());
    }

    Scene scene_;
};

TEST_P(BadStateTest, EndsInItsMessageWithNothingHeld) {
    const BadState& state = GetParam();
    ASSERT_FALSE(PathExists(BlockObjectPath())) << "the name is not free to begin with";
    // Any text returned skips the case, a failed mkdir as much as missing root; the checks inside
    // PlantFile fail it instead.
    const std::string why_not = state.plant(scene_);
    if (!why_not.empty()) GTEST_SKIP() << why_not;

    std::vector<std::string> probe = {Built("test_helper"), "probe"};
    probe.insert(probe.end(), state.probe_args.begin(), state.probe_args.end());
    const ProgramResult result = RunProgram(probe);
    // The probe can also find out for itself that the state cannot be had, and says so in its
    // first word.
    if (result.out.rfind("skip ", 0) == 0) GTEST_SKIP() << result.out;
    // A refused load still exits with 0: the refusal is read from the output, not from the status.
    ASSERT_EQ(result.status, 0) << result.out << result.err;

    if (state.outcome == Outcome::kFreshBlock) {
        // Only the beginning is compared here, while a refusal below must match the output to the
        // last byte.
        EXPECT_EQ(result.out.rfind("block zeros\n", 0), 0u) << result.out;
        EXPECT_EQ(result.err, "");
    } else {
        // With a file system of its own, the probe has to report what is left there; the test's
        // look at the name would not show it.
        const bool private_shm = state.probe_args == std::vector<std::string>{"--private-full-shm"};
        EXPECT_EQ(result.out, std::string("block null\nheld none\n") + (private_shm ? "left none\n" : ""));
        std::uint32_t offset = 0;
        std::string message, cause;
        ASSERT_TRUE(ParseReport(result.err, offset, message, cause)) << result.err;
        // The whole line is compared, so a load refused for a different reason fails the case.
        EXPECT_EQ(cause, BlockObjectPath() + ": " + state.cause) << "refused for another reason";
        EXPECT_EQ(message, state.outcome == Outcome::kCouldNotMap ? kCouldNotMapShown : kNotCreatedShown);
    }
    // The probe has ended by now but TearDown has not run, so a squatter still lives and its lock
    // can be checked.
    state.check(scene_);
}

INSTANTIATE_TEST_SUITE_P(AtTheName, BadStateTest, ::testing::ValuesIn(kBadStates),
                         [](const ::testing::TestParamInfo<BadState>& info) { return info.param.label; });

}  // namespace
