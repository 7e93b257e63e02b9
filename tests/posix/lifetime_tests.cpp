// The block's lifetime where POSIX differs from Windows: holders killed
// outright, fork() without exec, and one block per user.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "block_holders.h"
#include "child_process.h"
#include "posix_test_support.h"

namespace {

using gmem::support::ChildProcess;
using namespace gmem::posix_test;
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
