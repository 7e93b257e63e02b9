// Processes sharing the real block: each holder is a separate test_helper
// process that loads the library the way any program would.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <ostream>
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

// What the story's first holder writes first.
const char kWrittenByA[] = "written by A";

// How a holder leaves: unloading the library, ending with it still loaded
// (the system unloads it), being killed, or unloading the second of two
// loads. Each way, the block stays while another holds it and goes with
// the last.
struct WayOfLeaving {
    const char* label;
    void (*leave)(Holder& holder);
    void (*arrive)(Holder& holder) = nullptr;  // after joining, if the way needs it
};

void PrintTo(const WayOfLeaving& way, std::ostream* out) { *out << way.label; }

const WayOfLeaving kWaysOfLeaving[] = {
    {"Unloading", [](Holder& holder) { Leave(holder); }},
    {"EndingWithTheLibraryLoaded",
     [](Holder& holder) {
         holder->Send("end");
         EXPECT_EQ(holder->Wait(), 0);
         holder.reset();
     }},
    {"BeingKilled",
     [](Holder& holder) {
         holder->Kill();
         holder.reset();
     }},
    {"UnloadingTheSecondOfTwoLoads",
     [](Holder& holder) {
         const std::string address = holder->Request("get");
         EXPECT_EQ(holder->Request("unload"), "unloaded");
         EXPECT_EQ(holder->Request("get"), address) << "the first of two unloads took the view";
         // Still this process's block, for itself and for a newcomer.
         Holder newcomer = Join();
         ASSERT_TRUE(newcomer);
         EXPECT_EQ(newcomer->Request("read 0 12"), kWrittenByA) << "the first of two unloads let the block go";
         Leave(newcomer);
         Leave(holder);
     },
     [](Holder& holder) {
         const std::string address = holder->Request("get");
         EXPECT_EQ(holder->Request("load"), "loaded " + address);
     }},
};

class HolderStoryTest : public ::testing::TestWithParam<WayOfLeaving> {};

TEST_P(HolderStoryTest, WritesAreSeenBothWaysAndTheLastToLeaveTakesTheBlock) {
    const WayOfLeaving& way = GetParam();
    Holder a = Join();
    ASSERT_TRUE(a);
    if (way.arrive != nullptr) way.arrive(a);
    EXPECT_EQ(a->Request("zeros"), "zeros");
    EXPECT_EQ(a->Request(std::string("write 0 ") + kWrittenByA), "ok");

    Holder b = Join();
    ASSERT_TRUE(b);
    if (way.arrive != nullptr) way.arrive(b);
    EXPECT_EQ(b->Request("read 0 12"), kWrittenByA);
    EXPECT_EQ(b->Request("write 988 written by B"), "ok");
    EXPECT_EQ(a->Request("read 988 12"), "written by B");

    way.leave(a);
    EXPECT_EQ(b->Request("read 0 12"), kWrittenByA) << "the block went with its first holder";
    way.leave(b);

    Holder c = Join();
    ASSERT_TRUE(c);
    EXPECT_EQ(c->Request("zeros"), "zeros") << "the block outlived its last holder";
    Leave(c);
}

INSTANTIATE_TEST_SUITE_P(Leaving, HolderStoryTest, ::testing::ValuesIn(kWaysOfLeaving),
                         [](const ::testing::TestParamInfo<WayOfLeaving>& info) { return info.param.label; });

TEST(SharingTest, AddressIsStableAcrossCallsAndThreads) {
    Holder a = Join();
    ASSERT_TRUE(a);
    const std::string address = a->Request("get");
    EXPECT_NE(std::strtoull(address.c_str(), nullptr, 16), 0u) << address;
    EXPECT_EQ(a->Request("get"), address);
    EXPECT_EQ(a->Request("threads 16"), "threads " + address);
    EXPECT_EQ(a->Request("get"), address);
    Leave(a);
}

// Holders of this build and of a build for another architecture (32- and
// 64-bit) share one block and count as holders of it alike: in either
// order of joining, whichever leaves first leaves the block to the other,
// the last to leave takes it, and a killed last holder's block is reset by
// the next loader, of either kind.
enum class Kind { kOurs, kTheirs };
enum class Exit { kUnload, kKill };

struct MixedStory {
    const char* label;
    Kind first, second;  // in the order they join
    bool first_leaves_first;
    Exit early, late;  // how the first to leave, and the last, leave
    Kind newcomer;
};

void PrintTo(const MixedStory& story, std::ostream* out) { *out << story.label; }

const MixedStory kMixedStories[] = {
    {"OursThenTheirsOursLeavesFirst", Kind::kOurs, Kind::kTheirs, true, Exit::kUnload, Exit::kUnload, Kind::kTheirs},
    {"OursThenTheirsTheirsLeavesFirst", Kind::kOurs, Kind::kTheirs, false, Exit::kUnload, Exit::kUnload, Kind::kOurs},
    {"TheirsThenOursTheirsLeavesFirst", Kind::kTheirs, Kind::kOurs, true, Exit::kUnload, Exit::kUnload, Kind::kOurs},
    {"TheirsThenOursOursLeavesFirst", Kind::kTheirs, Kind::kOurs, false, Exit::kUnload, Exit::kUnload, Kind::kTheirs},
    {"OursKilledFirst", Kind::kOurs, Kind::kTheirs, true, Exit::kKill, Exit::kUnload, Kind::kOurs},
    {"TheirsKilledFirst", Kind::kOurs, Kind::kTheirs, false, Exit::kKill, Exit::kUnload, Kind::kTheirs},
    {"OursKilledLastTheirsReset", Kind::kTheirs, Kind::kOurs, true, Exit::kUnload, Exit::kKill, Kind::kTheirs},
    {"TheirsKilledLastOursReset", Kind::kOurs, Kind::kTheirs, true, Exit::kUnload, Exit::kKill, Kind::kOurs},
};

class MixedArchitectureTest : public ::testing::TestWithParam<MixedStory> {
protected:
    void SetUp() override {
        if (peer_bin_dir.empty()) GTEST_SKIP() << "no --peer-bin-dir given";
        peer_ = peer_bin_dir + "test_helper";
#ifdef _WIN32
        peer_ += ".exe";
#endif
        if (!std::ifstream(peer_)) GTEST_SKIP() << peer_ << " is not built";
    }

    Holder JoinAs(Kind kind) { return kind == Kind::kOurs ? Join() : Join(peer_, {"hold"}); }

    static void Depart(Holder& holder, Exit how) {
        if (how == Exit::kUnload) {
            Leave(holder);
        } else {
            holder->Kill();
            holder.reset();
        }
    }

private:
    std::string peer_;
};

TEST_P(MixedArchitectureTest, BothKindsHoldTheBlockAndTheLastOfEitherTakesIt) {
    const MixedStory& story = GetParam();
    Holder first = JoinAs(story.first);
    ASSERT_TRUE(first);
    EXPECT_EQ(first->Request("zeros"), "zeros");
    EXPECT_EQ(first->Request(std::string("write 0 ") + kWrittenByA), "ok");

    Holder second = JoinAs(story.second);
    ASSERT_TRUE(second);
    EXPECT_EQ(second->Request("read 0 12"), kWrittenByA);
    EXPECT_EQ(second->Request("write 988 written by B"), "ok");
    EXPECT_EQ(first->Request("read 988 12"), "written by B");

    Holder& early = story.first_leaves_first ? first : second;
    Holder& late = story.first_leaves_first ? second : first;
    Depart(early, story.early);
    EXPECT_EQ(late->Request("read 0 12"), kWrittenByA) << "the block went with the first to leave";
    Holder between = JoinAs(story.newcomer);
    ASSERT_TRUE(between);
    EXPECT_EQ(between->Request("read 988 12"), "written by B") << "a newcomer did not join the remaining holder";
    Leave(between);
    Depart(late, story.late);

    Holder newcomer = JoinAs(story.newcomer);
    ASSERT_TRUE(newcomer);
    EXPECT_EQ(newcomer->Request("zeros"), "zeros") << "the block outlived its last holder";
    Leave(newcomer);
}

INSTANTIATE_TEST_SUITE_P(Orders, MixedArchitectureTest, ::testing::ValuesIn(kMixedStories),
                         [](const ::testing::TestParamInfo<MixedStory>& info) { return info.param.label; });

}  // namespace

int main(int argc, char** argv) {
    gmem::support::StopIfMachineBlockIsHeld(argv[0]);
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
