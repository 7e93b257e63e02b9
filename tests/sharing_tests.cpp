// Processes sharing the real block: each holder is a separate block_holder
// process that loads the library the way any program would.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <memory>
#include <string>

#include "block_holders.h"
#include "child_process.h"

namespace {

using gmem::testing::Holder;
using gmem::testing::Join;
using gmem::testing::Leave;

// Directory of a build for another architecture whose holders join ours
// (--peer-bin-dir=DIR); empty when not given.
std::string peer_bin_dir;

TEST(SharingTest, WritesAreSeenBothWaysAndTheLastToLeaveTakesTheBlock) {
    Holder a = Join();
    ASSERT_TRUE(a);
    EXPECT_EQ(a->Request("zeros"), "zeros");
    EXPECT_EQ(a->Request("write 0 written by A"), "ok");

    Holder b = Join();
    ASSERT_TRUE(b);
    EXPECT_EQ(b->Request("read 0 12"), "written by A");
    EXPECT_EQ(b->Request("write 988 written by B"), "ok");
    EXPECT_EQ(a->Request("read 988 12"), "written by B");

    Leave(a);
    EXPECT_EQ(b->Request("read 0 12"), "written by A") << "the block went with its first holder";
    Leave(b);

    Holder c = Join();
    ASSERT_TRUE(c);
    EXPECT_EQ(c->Request("zeros"), "zeros") << "the block outlived its last holder";
    Leave(c);
}

TEST(SharingTest, AProcessThatEndsWithoutUnloadingReleasesTheBlock) {
    Holder a = Join();
    ASSERT_TRUE(a);
    EXPECT_EQ(a->Request("fill 255"), "ok");
    a->Send("exit");
    EXPECT_EQ(a->Wait(), 0);

    Holder b = Join();
    ASSERT_TRUE(b);
    EXPECT_EQ(b->Request("zeros"), "zeros");
    Leave(b);
}

TEST(SharingTest, AddressIsStableAcrossCallsAndThreads) {
    Holder a = Join();
    ASSERT_TRUE(a);
    const std::string address = a->Request("get");
    EXPECT_NE(address, a->Request("pid"));
    EXPECT_EQ(a->Request("get"), address);
    EXPECT_EQ(a->Request("threads 16"), "threads " + address);
    EXPECT_EQ(a->Request("get"), address);
    Leave(a);
}

TEST(SharingTest, LoadingTwiceAndUnloadingOnceKeepsTheBlockUntilTheLastUnload) {
    Holder a = Join();
    ASSERT_TRUE(a);
    const std::string address = a->Request("get");
    EXPECT_EQ(a->Request("load"), "loaded " + address);
    EXPECT_EQ(a->Request("write 0 kept"), "ok");
    EXPECT_EQ(a->Request("unload"), "unloaded");
    EXPECT_EQ(a->Request("get"), address);

    // Still there for a newcomer...
    Holder b = Join();
    ASSERT_TRUE(b);
    EXPECT_EQ(b->Request("read 0 4"), "kept");
    Leave(b);
    // ...and gone after the last unload.
    EXPECT_EQ(a->Request("unload"), "unloaded");
    Holder c = Join();
    ASSERT_TRUE(c);
    EXPECT_EQ(c->Request("zeros"), "zeros");
    Leave(c);
    a->Send("exit");
    EXPECT_EQ(a->Wait(), 0);
}

TEST(SharingTest, HoldersOfAnotherArchitectureShareTheBlock) {
    if (peer_bin_dir.empty()) GTEST_SKIP() << "no --peer-bin-dir given";
    std::string peer = peer_bin_dir + "block_holder";
#ifdef _WIN32
    peer += ".exe";
#endif
    if (!std::ifstream(peer)) GTEST_SKIP() << peer << " is not built";

    Holder ours = Join();
    ASSERT_TRUE(ours);
    EXPECT_EQ(ours->Request("write 0 ours"), "ok");
    Holder theirs = Join(peer);
    ASSERT_TRUE(theirs);
    EXPECT_EQ(theirs->Request("read 0 4"), "ours");
    EXPECT_EQ(theirs->Request("write 996 peer"), "ok");
    EXPECT_EQ(ours->Request("read 996 4"), "peer");
    Leave(ours);
    EXPECT_EQ(theirs->Request("read 0 4"), "ours");
    Leave(theirs);
}

}  // namespace

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    const std::string option = "--peer-bin-dir=";
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg.rfind(option, 0) != 0 || arg.size() == option.size()) continue;
        peer_bin_dir = arg.substr(option.size());
#ifdef _WIN32
        // A host path as CMake gives it: Wine shows the host's root as Z:.
        if (!peer_bin_dir.empty() && peer_bin_dir[0] == '/') {
            peer_bin_dir = "Z:" + peer_bin_dir;
            for (char& c : peer_bin_dir) c = c == '/' ? '\\' : c;
        }
        peer_bin_dir += '\\';
#else
        peer_bin_dir += '/';
#endif
    }
    return RUN_ALL_TESTS();
}
