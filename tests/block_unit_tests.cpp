// The block's open and release logic against a recording platform table.
#include <gtest/gtest.h>

#include <cstring>
#include <ostream>
#include <string>
#include <vector>

#include "fake_block_platform.h"
#include "runtime/exception.h"
#include "shared_block.h"

namespace gmem {
namespace {

using testing::FakeBlockPlatform;
using Calls = std::vector<std::string>;


// Runs OpenBlock and returns the message it raised ("" if none).
std::string OpenAndCatch() {
    Exception raised;
    if (CatchException([](void*) { OpenBlock(BlockSize); }, nullptr, raised)) return "";
    EXPECT_STREQ(raised.ClassName(), "Exception");
    return raised.Message();
}

class SharedBlockTest : public ::testing::Test {
protected:
    void TearDown() override {
        ReleaseBlock();
        FakeBlockPlatform::Remove();
    }
};

// An open, by which of the platform's calls fails.
struct OpenCase {
    const char* label;
    bool create_fails;
    bool map_fails;
    const char* message;  // what the open raises; "" for none
    Calls calls;          // the platform calls it makes, in order
};

void PrintTo(const OpenCase& open_case, std::ostream* out) { *out << open_case.label; }

const OpenCase kOpenCases[] = {
    {"CreatesThenMaps", false, false, "", {"create Gmem 1000", "map handle"}},
    // Nothing is held when the first message is raised.
    {"CreateFailureRaisesFirstMessageHoldingNothing", true, false, kNotCreatedMessage, {"create Gmem 1000"}},
    // The handle is closed before the second is raised.
    {"MapFailureClosesTheHandleBeforeRaising", false, true, kCouldNotMapMessage,
     {"create Gmem 1000", "map handle", "close handle"}},
};

class OpenBlockTest : public SharedBlockTest, public ::testing::WithParamInterface<OpenCase> {};

TEST_P(OpenBlockTest, RaisesItsMessageAfterItsCallsAndHoldsTheBlockOnlyWhenWhole) {
    const OpenCase& open_case = GetParam();
    FakeBlockPlatform::Install(open_case.create_fails, open_case.map_fails);
    EXPECT_EQ(OpenAndCatch(), open_case.message);
    EXPECT_EQ(FakeBlockPlatform::calls, open_case.calls);
    const bool opened = *open_case.message == '\0';
    EXPECT_EQ(MappingHandle, opened ? FakeBlockPlatform::Handle() : kNoHandle);
    EXPECT_EQ(BlockAddress, opened ? FakeBlockPlatform::view : nullptr);
}

INSTANTIATE_TEST_SUITE_P(PlatformCalls, OpenBlockTest, ::testing::ValuesIn(kOpenCases),
                         [](const ::testing::TestParamInfo<OpenCase>& info) { return info.param.label; });

TEST_F(SharedBlockTest, ReleaseUndoesBothInOrderThenHasNothingToGiveBack) {
    FakeBlockPlatform::Install();
    ASSERT_EQ(OpenAndCatch(), "");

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

}  // namespace
}  // namespace gmem
