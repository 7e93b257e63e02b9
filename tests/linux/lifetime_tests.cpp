// The block's lifetime where POSIX differs from Windows: holders killed
// outright, fork() without exec, and one block per user.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <memory>
#include <ostream>
#include <sstream>
#include <string>
#include <vector>

#include "block_holders.h"
#include "child_process.h"
#include "linux_test_support.h"

namespace {

using gmem::support::ChildProcess;
using namespace gmem::linux_test;
using gmem::testing::Holder;
using gmem::testing::Join;
using gmem::testing::Leave;

// (How killed holders share and leave is one row of the holder story in
// sharing_tests.cpp; this is what only POSIX shows of it.)
TEST(KilledHolderTest, AfterTheLastIsKilledTheObjectStaysUntilTheNextLoaderResetsIt) {
    Holder a = Join(), b = Join();
    ASSERT_TRUE(a && b);
    EXPECT_EQ(a->Request("write 0 from A"), "ok");
    a->Kill();  // SIGKILL: no destructor, no release
    b->Kill();
    // Nobody released it, so the object is still there, but nobody holds it.
    EXPECT_TRUE(PathExists(BlockObjectPath()));
    Holder c = Join();
    ASSERT_TRUE(c);
    EXPECT_EQ(c->Request("zeros"), "zeros") << "the dead holders' bytes were handed on";
    Leave(c);
    EXPECT_FALSE(PathExists(BlockObjectPath())) << "a clean last release left the object behind";
}

struct ForkCase {
    const char* label;
    std::vector<std::string> args;
    // Whether the last to leave removes the name. A child that could not
    // get a lock of its own shares its parent's: then both leave by
    // closing only, and the name is left for the next lone loader, which
    // makes the block anew, as after a kill.
    bool name_removed;
};

void PrintTo(const ForkCase& c, std::ostream* out) { *out << c.label; }

class ForkTest : public ::testing::TestWithParam<ForkCase> {};

TEST_P(ForkTest, AChildWithoutExecHoldsTheBlockAfterItsParentReleases) {
    Holder forked = ChildProcess::Start(Built("test_helper"), GetParam().args);
    ASSERT_TRUE(forked);
    ASSERT_EQ(forked->ReadLine().rfind("forked ", 0), 0u);
    EXPECT_EQ(forked->Request("write 0 before the parent left"), "ok");
    EXPECT_EQ(forked->Request("release"), "released");  // the parent's; it ends

    // From here on the child answers.
    Holder newcomer = Join();
    ASSERT_TRUE(newcomer);
    EXPECT_EQ(newcomer->Request("read 0 22"), "before the parent left") << "the parent's release took the block from its child";
    EXPECT_EQ(newcomer->Request("write 500 newcomer"), "ok");
    EXPECT_EQ(forked->Request("read 500 8"), "newcomer") << "the newcomer joined another block";
    Leave(newcomer);

    EXPECT_EQ(forked->Request("read 0 22"), "before the parent left");
    EXPECT_EQ(forked->Request("release"), "released");
    forked->Send("exit");
    EXPECT_EQ(forked->Wait(), 0);
    if (GetParam().name_removed) {
        EXPECT_FALSE(PathExists(BlockObjectPath())) << "the child, last to leave, left the object behind";
    }
    Holder next = Join();
    ASSERT_TRUE(next);
    EXPECT_EQ(next->Request("zeros"), "zeros") << "the next loader found old bytes";
    Leave(next);
}

INSTANTIATE_TEST_SUITE_P(
    Forks, ForkTest,
    ::testing::Values(ForkCase{"WithDescriptorsToSpare", {"fork"}, true},
                      ForkCase{"WithNoDescriptorToSpare", {"fork", "--no-descriptor-to-spare"}, false}),
    [](const ::testing::TestParamInfo<ForkCase>& info) { return info.param.label; });

// A child that ends with the library loaded, made in ways that do or do
// not run the library's fork handler, while its parent holds the block.
struct ChildLeavesCase {
    const char* label;
    const char* mode;  // test_helper fork --child-leaves-first MODE
};

void PrintTo(const ChildLeavesCase& c, std::ostream* out) { *out << c.label; }

class ChildLeavesFirstTest : public ::testing::TestWithParam<ChildLeavesCase> {};

TEST_P(ChildLeavesFirstTest, TheParentKeepsItsBlock) {
    Holder forked = ChildProcess::Start(Built("test_helper"), {"fork", "--child-leaves-first", GetParam().mode});
    ASSERT_TRUE(forked);
    const std::string announced = forked->ReadLine();
    if (announced.rfind("skip ", 0) == 0) GTEST_SKIP() << announced;
    ASSERT_EQ(announced.rfind("forked ", 0), 0u) << announced;  // the child has ended
    EXPECT_EQ(forked->Request("write 0 parent"), "ok");

    Holder newcomer = Join();
    ASSERT_TRUE(newcomer);
    EXPECT_EQ(newcomer->Request("read 0 6"), "parent") << "the child's end took the block from its parent";
    EXPECT_EQ(newcomer->Request("write 500 newcomer"), "ok");
    EXPECT_EQ(forked->Request("read 500 8"), "newcomer") << "the newcomer joined another block";
    Leave(newcomer);

    EXPECT_EQ(forked->Request("read 0 6"), "parent");
    EXPECT_EQ(forked->Request("release"), "released");
    EXPECT_EQ(forked->Wait(), 0);
    EXPECT_FALSE(PathExists(BlockObjectPath())) << "the parent, last to leave, left the object behind";
}

INSTANTIATE_TEST_SUITE_P(
    Forks, ChildLeavesFirstTest,
    ::testing::Values(ChildLeavesCase{"Fork", "fork"},
                      // _Fork() runs no fork handler.
                      ChildLeavesCase{"ForkWithoutHandlers", "bare-fork"},
                      // The library's handler sits in the namespace's own C
                      // library, which the program's fork() never calls.
                      ChildLeavesCase{"ForkOfALibraryInANamespaceOfItsOwn", "namespace-fork"},
                      // A pid 1 (a container's first process) whose child,
                      // made without handlers in a pid namespace of its
                      // own, is pid 1 too.
                      ChildLeavesCase{"CloneOfPidOneIntoAPidNamespace", "pid-one-clone"}),
    [](const ::testing::TestParamInfo<ChildLeavesCase>& info) { return info.param.label; });

// A daemon's start: it closes every descriptor it did not open itself and
// opens its log, which gets the library's old number.
TEST(ReusedDescriptorTest, UnloadingLeavesTheFileAtTheOldNumberAndTheOthersBlockAlone) {
    Holder keeper = Join();
    ASSERT_TRUE(keeper);
    EXPECT_EQ(keeper->Request("write 0 kept"), "ok");

    const std::string log = "/tmp/gmem-test-log-" + std::to_string(getpid());
    unlink(log.c_str());
    const ProgramResult daemon = RunProgram({Built("test_helper"), "reuse-descriptor", log});
    EXPECT_EQ(daemon.status, 0) << daemon.err;
    EXPECT_EQ(daemon.out, "reused\nunloaded\nlog open\n") << "the unload closed the log";
    EXPECT_EQ(FileBytes(log), "before unload\nafter unload\n");
    unlink(log.c_str());

    Holder newcomer = Join();
    ASSERT_TRUE(newcomer);
    EXPECT_EQ(newcomer->Request("read 0 4"), "kept") << "the unload removed the block's name from its holder";
    Leave(newcomer);
    EXPECT_EQ(keeper->Request("read 0 4"), "kept");
    Leave(keeper);
    EXPECT_FALSE(PathExists(BlockObjectPath())) << "the keeper, last to leave, left the object behind";
}

// A program started with standard streams closed (a daemon, a cron line):
// its ordinary output must not land in the block, in it or in a fork child.
struct ClosedStreamsCase {
    const char* label;
    std::vector<std::string> closed;
};

void PrintTo(const ClosedStreamsCase& c, std::ostream* out) { *out << c.label; }

class ClosedStreamsTest : public ::testing::TestWithParam<ClosedStreamsCase> {};

TEST_P(ClosedStreamsTest, TheLibraryTakesNoStandardStreamsNumber) {
    std::vector<std::string> argv = {Built("test_helper"), "closed-streams"};
    argv.insert(argv.end(), GetParam().closed.begin(), GetParam().closed.end());
    const ProgramResult result = RunProgram(argv);
    EXPECT_EQ(result.status, 0) << result.err;
    std::istringstream lines(result.out);
    std::string block, lowest, child;
    std::getline(lines, block);
    std::getline(lines, lowest);
    std::getline(lines, child);
    EXPECT_EQ(block, "block zeros") << "the program's output went into the block";
    ASSERT_EQ(lowest.rfind("lowest ", 0), 0u) << result.out;
    EXPECT_GT(std::stoi(lowest.substr(7)), 2) << "the library's descriptor took a standard stream's number";
    ASSERT_EQ(child.rfind("child lowest ", 0), 0u) << result.out;
    EXPECT_GT(std::stoi(child.substr(13)), 2) << "the fork child's descriptor took a standard stream's number";
    EXPECT_FALSE(PathExists(BlockObjectPath())) << "the last to leave left the object behind";
}

INSTANTIATE_TEST_SUITE_P(
    Streams, ClosedStreamsTest,
    ::testing::Values(ClosedStreamsCase{"Output", {"1"}}, ClosedStreamsCase{"OutputAndError", {"1", "2"}},
                      ClosedStreamsCase{"AllThree", {"0", "1", "2"}}),
    [](const ::testing::TestParamInfo<ClosedStreamsCase>& info) { return info.param.label; });

// A thread with a cancellation pending that loads or unloads the library
// is not cancelled inside it, where the loader's lock is held: the next
// load, in another thread, goes ahead.
class CancelledThreadTest : public ::testing::TestWithParam<const char*> {};

TEST_P(CancelledThreadTest, TheNextLoadDoesNotHang) {
#ifdef __SANITIZE_ADDRESS__
    GTEST_SKIP() << "AddressSanitizer's run-time fails in the teardown of a cancelled thread";
#endif
    const ProgramResult result = RunProgram({Built("test_helper"), "cancelled-thread", GetParam()});
    EXPECT_EQ(result.status, 0) << "ended by a signal (14: the load hung)\n" << result.err;
    EXPECT_EQ(result.out, "thread cancelled\nreloaded block zeros\n");
    EXPECT_FALSE(PathExists(BlockObjectPath())) << "the last to leave left the object behind";
}

INSTANTIATE_TEST_SUITE_P(Threads, CancelledThreadTest, ::testing::Values("load", "unload"),
                         [](const ::testing::TestParamInfo<const char*>& info) {
                             return std::string(info.param) == "load" ? "Load" : "Unload";
                         });

// A holder that has gone into another mount namespace (or root) with a
// /dev/shm of its own removes no name there when it leaves: the name
// leads to another block, whose holder and newcomers keep it.
TEST(JailTest, AHolderLeavingInAnotherMountNamespaceLeavesThatBlocksName) {
    const ProgramResult result = RunProgram({Built("test_helper"), "jail"});
    if (result.out.rfind("skip ", 0) == 0) GTEST_SKIP() << result.out;
    EXPECT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(result.out, "jail name kept\njail newcomer nonzero 4\n") << "the jail's block was taken from its holder";
    // Outside, the name was left, as after a kill: the next loader resets it.
    Holder next = Join();
    ASSERT_TRUE(next);
    EXPECT_EQ(next->Request("zeros"), "zeros");
    Leave(next);
    EXPECT_FALSE(PathExists(BlockObjectPath()));
}

// The object is the user's alone (0600) whatever the umask of the process
// that made it, so every later load of that user can open it, even after
// the maker is killed.
class UmaskTest : public ::testing::Test {
protected:
    // A refused object would stay and refuse this user's later tests.
    void TearDown() override { unlink(BlockObjectPath(user).c_str()); }

    // As root the open would ignore the mode: both loaders play nobody.
    const uid_t user = RunningAsRoot() ? 65534 : geteuid();
};

TEST_F(UmaskTest, TheObjectIsTheOwnersToReadAndWriteWhateverTheUmask) {
    const std::vector<std::string> as = RunningAsRoot() ? std::vector<std::string>{"as-user", "nobody"}
                                                        : std::vector<std::string>{};
    std::vector<std::string> masked = as;
    masked.insert(masked.end(), {"with-umask", "0277", "hold"});
    std::vector<std::string> plain = as;
    plain.push_back("hold");

    Holder maker = Join(Built("test_helper"), masked);
    ASSERT_TRUE(maker);
    EXPECT_EQ(maker->Request("write 0 made"), "ok");
    struct stat st = {};
    ASSERT_EQ(stat(BlockObjectPath(user).c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0600u);

    Holder second = Join(Built("test_helper"), plain);
    ASSERT_TRUE(second);
    EXPECT_EQ(second->Request("read 0 4"), "made") << "a later load of the same user was refused";
    Leave(second);
    maker->Kill();

    Holder after_kill = Join(Built("test_helper"), plain);
    ASSERT_TRUE(after_kill);
    EXPECT_EQ(after_kill->Request("zeros"), "zeros") << "the load after the killed maker was refused";
    Leave(after_kill);
    EXPECT_FALSE(PathExists(BlockObjectPath(user)));
}

// A maker killed between creating the object and setting its mode leaves
// it empty, with what its umask left of 0600 and no lock: the next load of
// that user must not be refused for it.
TEST_F(UmaskTest, AnObjectLeftWithoutTheOwnersReadOrWriteIsNoHindrance) {
    const std::vector<std::string> as = RunningAsRoot() ? std::vector<std::string>{"as-user", "nobody"}
                                                        : std::vector<std::string>{};
    for (const char* mode : {"400", "200", "000"}) {
        SCOPED_TRACE(std::string("left with mode ") + mode);
        std::vector<std::string> squat = as;
        squat.insert(squat.end(), {"squat", BlockObjectName(user), mode, "0", ""});
        auto killed_maker = ChildProcess::Start(Built("test_helper"), squat);
        ASSERT_TRUE(killed_maker);
        ASSERT_EQ(killed_maker->ReadLine(), "ready");
        killed_maker->Kill();

        std::vector<std::string> hold = as;
        hold.push_back("hold");
        Holder next = Join(Built("test_helper"), hold);
        ASSERT_TRUE(next) << "the next load of the user was refused";
        EXPECT_EQ(next->Request("zeros"), "zeros");
        struct stat st = {};
        ASSERT_EQ(stat(BlockObjectPath(user).c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 07777, 0600u);
        Leave(next);
        EXPECT_FALSE(PathExists(BlockObjectPath(user)));
        unlink(BlockObjectPath(user).c_str());  // so a failure here leaves the next mode its own
    }
}

TEST(IsolationTest, EachUserHasABlockOfItsOwn) {
    if (!RunningAsRoot()) GTEST_SKIP() << "needs root to run a holder as nobody";
    Holder root = Join();
    ASSERT_TRUE(root);
    EXPECT_EQ(root->Request("write 0 root"), "ok");

    Holder nobody = Join(Built("test_helper"), {"as-user", "nobody", "hold"});
    ASSERT_TRUE(nobody);
    EXPECT_EQ(nobody->Request("zeros"), "zeros") << "nobody was given root's block";
    EXPECT_EQ(nobody->Request("write 0 nobody"), "ok");
    EXPECT_EQ(root->Request("read 0 4"), "root");

    struct stat st;
    ASSERT_EQ(stat(BlockObjectPath(65534).c_str(), &st), 0);
    EXPECT_EQ(st.st_uid, 65534u);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    Leave(nobody);
    EXPECT_FALSE(PathExists(BlockObjectPath(65534)));
    EXPECT_EQ(root->Request("read 0 4"), "root");
    Leave(root);
}

}  // namespace
