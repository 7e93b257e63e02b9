// The block's open and release logic against a recording platform table.
#include <gtest/gtest.h>

#include <cstring>

#include "fake_block_platform.h"
#include "runtime/exception.h"
#include "shared_block.h"

namespace gmem {
namespace {

using testing::FakeBlockPlatform;
using Calls = std::vector<std::string>;

class SharedBlockTest : public ::testing::Test {
protected:
    void TearDown() override {
        ReleaseBlock();
        FakeBlockPlatform::Remove();
    }

    // Runs OpenBlock and returns the message it raised ("" if none).
    static std::string OpenAndCatch() {
        Exception raised;
        if (CatchException([](void*) { OpenBlock(BlockSize); }, nullptr, raised)) return "";
        EXPECT_STREQ(raised.ClassName(), "Exception");
        return raised.Message();
    }
};

TEST_F(SharedBlockTest, OpenCreatesThenMapsAndReleaseUndoesBothInOrder) {
    FakeBlockPlatform::Install();
    EXPECT_EQ(OpenAndCatch(), "");
    EXPECT_EQ(MappingHandle, FakeBlockPlatform::Handle());
    EXPECT_EQ(BlockAddress, FakeBlockPlatform::view);
    EXPECT_EQ(FakeBlockPlatform::calls, (Calls{"create Gmem 1000", "map handle"}));

    FakeBlockPlatform::calls.clear();
    ReleaseBlock();
    EXPECT_EQ(FakeBlockPlatform::calls, (Calls{"unmap handle view", "close handle"}));
    EXPECT_EQ(MappingHandle, kNoHandle);
    EXPECT_EQ(BlockAddress, nullptr);

    // Again on empty fields: nothing to give back.
    FakeBlockPlatform::calls.clear();
    ReleaseBlock();
    ReleaseBlock();
    EXPECT_TRUE(FakeBlockPlatform::calls.empty());
    EXPECT_EQ(MappingHandle, kNoHandle);
    EXPECT_EQ(BlockAddress, nullptr);
}

TEST_F(SharedBlockTest, CreateFailureRaisesFirstMessageHoldingNothing) {
    FakeBlockPlatform::Install(/*create_fails=*/true);
    EXPECT_EQ(OpenAndCatch(), kNotCreatedMessage);
    EXPECT_EQ(FakeBlockPlatform::calls, (Calls{"create Gmem 1000"}));
    EXPECT_EQ(MappingHandle, kNoHandle);
    EXPECT_EQ(BlockAddress, nullptr);
}

TEST_F(SharedBlockTest, MapFailureClosesTheHandleBeforeRaising) {
    FakeBlockPlatform::Install(false, /*map_fails=*/true);
    EXPECT_EQ(OpenAndCatch(), kCouldNotMapMessage);
    EXPECT_EQ(FakeBlockPlatform::calls,
              (Calls{"create Gmem 1000", "map handle", "close handle"}));
    EXPECT_EQ(MappingHandle, kNoHandle);
    EXPECT_EQ(BlockAddress, nullptr);
}

}  // namespace
}  // namespace gmem
