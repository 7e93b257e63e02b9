// The run-time's order at attach and detach, and the failure report's text.
#include <gtest/gtest.h>

#include <cstdlib>

#include <gmem.h>

#include "fake_block_platform.h"
#include "library_entry.h"
#include "runtime/exception.h"
#include "runtime/failure_report.h"
#include "runtime/library_runtime.h"
#include "shared_block.h"

namespace gmem {
namespace {

using testing::FakeBlockPlatform;
using Calls = std::vector<std::string>;

// One row of the formatter's table: the inputs and the exact text they must give. The rows cover
// both path separators, a path with no directory, one ending in its separator, and messages that
// are empty or already end in a full stop.
struct FormatCase {
    const char* module_path;
    std::uintptr_t offset;
    const char* message;
    const char* expected;
};

TEST(FailureReportTest, FormatsClassModuleOffsetAndFullStop) {
    const FormatCase cases[] = {
        {"C:\\Program Files\\App\\gmem.dll", 0x1a2b, "Could not map file",
         "Exception Exception in module gmem.dll at 00001A2B.\r\nCould not map file.\r\n"},
        {"/usr/lib/libgmem.so.1", 0xdeadbeef, "Already ends.",
         "Exception Exception in module libgmem.so.1 at DEADBEEF.\r\nAlready ends.\r\n"},
        {"gmem.dll", 0, "", "Exception Exception in module gmem.dll at 00000000.\r\n\r\n"},
        {"C:\\dir\\", 16, "x", "Exception Exception in module  at 00000010.\r\nx.\r\n"},
    };
    // The offset is padded to eight uppercase digits, so 0x1a2b reads 00001A2B. A full stop is
    // added after "Could not map file" but not after "Already ends." or an empty message.
    for (const FormatCase& c : cases) {
        char text[kFailureReportCapacity];
        FormatFailureReport(text, "Exception", c.module_path, c.offset, c.message);
        EXPECT_STREQ(text, c.expected) << c.module_path;
    }

    // A name longer than the report's room is cut short, never overrun.
    const std::string long_path = "/lib/" + std::string(2 * kFailureReportCapacity, 'x');
    // The file name alone is twice the buffer's size, so the cut falls inside it and the offset
    // and message are lost entirely.
    char text[kFailureReportCapacity];
    FormatFailureReport(text, "Exception", long_path.c_str(), 1, "m");
    // The fixed text before the name takes 30 characters and the terminator one, which leaves
    // capacity minus 31 for the name.
    EXPECT_EQ(std::string(text), "Exception Exception in module " +
                                     std::string(kFailureReportCapacity - 31, 'x'));
}

// CatchException returns true when its body runs to the end and false when a raise cut it short.
// Nesting two of them shows that a finished inner catch hands later raises back to the outer one.
TEST(ExceptionTest, RaiseReachesTheInnermostCatchAndLeavesTheOuterInPlace) {
    // The bodies are passed as plain functions and cannot capture, so what they see travels
    // through the context pointer.
    struct Trace {
        bool inner_caught = false;
        bool inner_returned = false;
        const char* inner_message = nullptr;
    };
    Trace trace;
    Exception outer;
    const bool outer_returned = CatchException(
        [](void* context) {
            auto& t = *static_cast<Trace*>(context);
            Exception inner;
            t.inner_returned =
                CatchException([](void*) { RaiseException("inner"); }, nullptr, inner);
            t.inner_caught = !t.inner_returned;
            t.inner_message = inner.Message();
            RaiseException("outer");  // the inner frame is gone: this reaches the outer one
        },
        &trace, outer);
    // False here proves that the second raise skipped the rest of the outer body and landed in
    // this frame, not in the inner one.
    EXPECT_FALSE(outer_returned);
    EXPECT_TRUE(trace.inner_caught);
    EXPECT_STREQ(trace.inner_message, "inner");
    EXPECT_STREQ(outer.Message(), "outer");
    EXPECT_STREQ(outer.ClassName(), "Exception");

    // A body that raises nothing leaves the exception's message as an empty string, not null.
    Exception none;
    EXPECT_TRUE(CatchException([](void*) {}, nullptr, none));
    EXPECT_STREQ(none.Message(), "");
}

// A host that records the reports instead of showing them.
// Its "module" starts where OpenBlock's code does, so a raise from inside
// OpenBlock is reported at a small offset past it.
struct RecordingHost {
    // Show has no object to write to, so the reports gather in a static that outlives each test;
    // SetUp empties it.
    static inline std::vector<std::string> reports;
    static const void* ModuleBase() { return reinterpret_cast<const void*>(&OpenBlock); }
    static const char* ModulePath() { return "C:\\test\\gmem.dll"; }
    static void Show(const char* title, const char* text) {
        // The bar keeps title and text apart in one string, so a test can check both with a single
        // prefix.
        reports.push_back(std::string(title) + "|" + text);
    }
    static constexpr RuntimeHost kHost = {ModuleBase, ModulePath, Show};
};

// Tests here share process-wide state: the library's own, the notification hook, the fake platform
// and the recorded reports. Each test has to leave it as the next expects to find it.
class RuntimeTest : public ::testing::Test {
protected:
    void SetUp() override { RecordingHost::reports.clear(); }
    void TearDown() override {
        // Detaching comes first, while the fake is still installed, so that whatever a test left
        // open is released through the fake. TearDown also runs after a failed ASSERT, and a test
        // that has already detached loses nothing by a second call.
        DetachLibrary();
        SetNotificationHook(nullptr);
        FakeBlockPlatform::Remove();
    }
};

// Follows one successful life of the library: attach, thread notices, detach. The fake's call list
// shows what reached the platform at each stage.
TEST_F(RuntimeTest, AttachOpensTheBlockAndDetachReleasesItBeforeShutDown) {
    FakeBlockPlatform::Install();
    ASSERT_TRUE(AttachLibrary(RecordingHost::kHost, LibraryStartup));
    EXPECT_TRUE(RuntimeStarted());
    EXPECT_EQ(GetBlock(), FakeBlockPlatform::view);
    EXPECT_EQ(GetBlock(), GetBlock());

    NotifyLibrary(kThreadAttach);
    NotifyLibrary(kThreadDetach);
    NotifyLibrary(7);  // unknown codes are ignored too
    EXPECT_EQ(GetBlock(), FakeBlockPlatform::view);
    // Attaching accounts for both calls, so neither the thread notices nor the unknown code
    // touched the platform.
    EXPECT_EQ(FakeBlockPlatform::calls.size(), 2u);

    DetachLibrary();
    EXPECT_FALSE(RuntimeStarted());
    EXPECT_EQ(GetBlock(), nullptr);
    // Closing the handle must be the last thing asked of the platform; a later call would push it
    // off the end of the list.
    EXPECT_EQ(FakeBlockPlatform::calls.back(), "close handle");
    EXPECT_TRUE(RecordingHost::reports.empty());
}

TEST_F(RuntimeTest, AttachClearsStaleFieldsBeforeOpening) {
    // With creation failing, no new address or handle can replace the stale ones, so they would
    // still show below if attach did not clear them.
    FakeBlockPlatform::Install(/*create_fails=*/true);
    // The statics only lend distinct non-null addresses; nothing is read through them.
    static char stale;
    BlockAddress = &stale;
    static char stale_handle;
    MappingHandle = reinterpret_cast<PlatformHandle>(&stale_handle);
    EXPECT_FALSE(AttachLibrary(RecordingHost::kHost, LibraryStartup));
    EXPECT_EQ(BlockAddress, nullptr);
    EXPECT_EQ(MappingHandle, kNoHandle);
    // The stale values were dropped, not released: they were never ours.
    EXPECT_EQ(FakeBlockPlatform::calls, (Calls{"create Gmem 1000"}));
}

// Takes the two ways opening can fail, in turn, through the same checks. The failure must come out
// as a false return and one report, with the runtime stopped again and no block address left.
TEST_F(RuntimeTest, FailedAttachReportsOnceShutsDownAndLaterDetachDoesNothing) {
    for (bool map_fails : {false, true}) {
        SCOPED_TRACE(map_fails ? "map fails" : "create fails");
        // SetUp runs once for both passes, so the first pass's report has to go before the second
        // counts its own.
        RecordingHost::reports.clear();
        // The arguments are create_fails and map_fails: the first pass refuses creation, the
        // second lets it succeed and refuses the mapping.
        FakeBlockPlatform::Install(!map_fails, map_fails);
        EXPECT_FALSE(AttachLibrary(RecordingHost::kHost, LibraryStartup));
        EXPECT_FALSE(RuntimeStarted());
        EXPECT_EQ(GetBlock(), nullptr);

        // ASSERT rather than EXPECT, since the next line would index an empty vector if nothing
        // was reported.
        ASSERT_EQ(RecordingHost::reports.size(), 1u);
        const std::string& report = RecordingHost::reports[0];
        const std::string prefix = "Application Error|Exception Exception in module gmem.dll at ";
        ASSERT_EQ(report.substr(0, prefix.size()), prefix);
        const std::string message = map_fails ? kCouldNotMapMessage : kNotCreatedMessage;
        const std::string rest = report.substr(prefix.size());
        // Searching only after the prefix passes over the dot in "gmem.dll", so the first one
        // found ends the offset.
        const std::size_t digits = rest.find('.');
        EXPECT_EQ(digits, 8u);
        // The first character that is not an uppercase hex digit must be that dot, which rules out
        // lowercase, spaces and a "0x".
        EXPECT_EQ(rest.find_first_not_of("0123456789ABCDEF"), digits);
        EXPECT_EQ(rest.substr(digits), ".\r\n" + message + ".\r\n");
        // The raise's distance from the start of OpenBlock: inside it.
        const unsigned long offset = std::strtoul(rest.substr(0, digits).c_str(), nullptr, 16);
        EXPECT_GT(offset, 0u) << rest;
        EXPECT_LT(offset, 0x1000u) << rest;

        // The hook is in place, so the loader's detach after the refusal
        // reaches the release, which finds nothing to give back.
        const std::size_t calls = FakeBlockPlatform::calls.size();
        DetachLibrary();
        // Detaching again must be as harmless as the first time.
        DetachLibrary();
        EXPECT_EQ(FakeBlockPlatform::calls.size(), calls);
    }
}

}  // namespace
}  // namespace gmem
