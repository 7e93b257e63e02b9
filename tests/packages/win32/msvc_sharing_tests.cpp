// A program built for the MSVC ABI against the zip's gmem.lib (msvc_app.c)
// shares the block with a MinGW-built holder: it reads what the holder
// wrote, and the holder reads what it wrote after it ended.
//   gmem_msvc_sharing_tests --msvc-program=<msvc_app.exe, gmem.dll beside it>
#include <gtest/gtest.h>

#include <string>

#include "block_holders.h"
#include "child_process.h"

namespace {

using gmem::testing::Holder;
using gmem::testing::Join;
using gmem::testing::Leave;

std::string msvc_program;

TEST(MsvcProgramTest, SharesTheBlockWithAMinGWHolder) {
    ASSERT_FALSE(msvc_program.empty()) << "no --msvc-program=";
    Holder holder = Join();
    ASSERT_TRUE(holder);
    EXPECT_EQ(holder->Request("write 0 written by a MinGW holder"), "ok");

    const gmem::support::ProgramResult result = gmem::support::RunProgram({msvc_program});
    EXPECT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(result.out, "read \"written by a MinGW holder\"\n") << result.err;

    // The holder kept the block while the MSVC program came and went.
    EXPECT_EQ(holder->Request("read 500 26"), "written by an MSVC program");
    Leave(holder);
}

}  // namespace

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    const std::string option = "--msvc-program=";
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg.rfind(option, 0) != 0) continue;
        msvc_program = arg.substr(option.size());
        // A host path as CMake gives it: Wine shows the host's root as Z:.
        if (!msvc_program.empty() && msvc_program[0] == '/') {
            msvc_program = "Z:" + msvc_program;
            for (char& c : msvc_program) c = c == '/' ? '\\' : c;
        }
    }
    return RUN_ALL_TESTS();
}
