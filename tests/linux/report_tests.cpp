// The load-failure report, byte for byte, and the refused load: a program
// that needs the library from its start never reaches main; a dlopen
// caller gets the report and a null block.
#include <gtest/gtest.h>

#include <link.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>

#include "block_layout.h"
#include "error_names.h"
#include "library_file.h"
#include "linux_test_support.h"
#include "refusal.h"

namespace {

using namespace gmem::linux_test;

// Whether `offset` from the library's base lies in one of its executable
// segments: the report must point into the library's code. (ElfW: the
// headers of this build's class, 32- or 64-bit, as the library's.)
bool InLibraryCode(std::uint32_t offset) {
    std::ifstream file(Built(GMEM_LIBRARY_FILE), std::ios::binary);
    const std::string image((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    if (image.size() < sizeof(ElfW(Ehdr))) return false;
    const auto* header = reinterpret_cast<const ElfW(Ehdr)*>(image.data());
    for (int i = 0; i < header->e_phnum; ++i) {
        const std::size_t at = header->e_phoff + static_cast<std::size_t>(i) * header->e_phentsize;
        if (at + sizeof(ElfW(Phdr)) > image.size()) return false;
        const auto* segment = reinterpret_cast<const ElfW(Phdr)*>(image.data() + at);
        if (segment->p_type == PT_LOAD && (segment->p_flags & PF_X) != 0 &&
            offset >= segment->p_vaddr && offset < segment->p_vaddr + segment->p_memsz) {
            return true;
        }
    }
    return false;
}

class ReportTest : public ::testing::Test {
protected:
    // A directory at the block's name: it can be neither created nor opened.
    void SetUp() override { ASSERT_EQ(mkdir(BlockObjectPath().c_str(), 0700), 0); }
    void TearDown() override { rmdir(BlockObjectPath().c_str()); }

    void ExpectReport(const ProgramResult& result) {
        std::uint32_t offset = 0;
        std::string message, cause;
        ASSERT_TRUE(ParseReport(result.err, offset, message, cause)) << result.err;
        EXPECT_EQ(message, kNotCreatedShown);
        EXPECT_EQ(cause, BlockObjectPath() + ": cannot be opened (EINVAL)");
        EXPECT_TRUE(InLibraryCode(offset)) << std::hex << offset;
        if (first_offset_ == 0) first_offset_ = offset;
        EXPECT_EQ(offset, first_offset_) << "the same failure raised at another place";
    }

    std::uint32_t first_offset_ = 0;
};

// Each way of needing the library, refused: the programs that link it
// (directly, or through a library of their own) never reach main; a
// dlopen caller gets a null block. The same failure is reported at the
// same place in every one.
struct Refused {
    std::vector<std::string> command;  // a program built beside the tests, and its arguments
    int status;
    const char* out;
};

TEST_F(ReportTest, EveryWayOfLoadingGetsTheSameReport) {
    const Refused kRefused[] = {
        {{"gmem_linked_main"}, 127, ""},
        {{"gmem_indirect_main"}, 127, ""},
        {{"test_helper", "probe"}, 0, "block null\nheld none\n"},
    };
    for (const Refused& refused : kRefused) {
        SCOPED_TRACE(refused.command[0]);
        std::vector<std::string> argv = refused.command;
        argv[0] = Built(argv[0]);
        const ProgramResult result = RunProgram(argv);
        EXPECT_EQ(result.status, refused.status);
        EXPECT_EQ(result.out, refused.out) << "main ran, or the block was not null";
        ExpectReport(result);
    }
}

TEST(LinkedProgramTest, RunsWithTheBlockWhenItCanBeHad) {
    for (const char* program : {"gmem_linked_main", "gmem_indirect_main"}) {
        SCOPED_TRACE(program);
        const ProgramResult result = RunProgram({Built(program)});
        EXPECT_EQ(result.status, 0);
        EXPECT_EQ(result.out, "main ran\nblock\n");
        EXPECT_EQ(result.err, "");
    }
    EXPECT_FALSE(PathExists(BlockObjectPath())) << "released at exit";
}

// A program that needs the library from its start and whose view cannot
// be mapped (no address space left, nor heap) is refused as any other:
// the decision that it is at start-up needs no memory.
TEST(LinkedProgramTest, EndsBeforeMainWhenTheViewCannotBeMapped) {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    GTEST_SKIP() << "a sanitizer's run-time needs address space of its own to report";
#endif
    const ProgramResult result = RunProgram({"/usr/bin/env", "GMEM_TEST_LIMIT=as-and-heap", Built("gmem_limited_main")});
    EXPECT_EQ(result.status, 127);
    EXPECT_EQ(result.out, "") << "main ran";
    std::uint32_t offset = 0;
    std::string message, cause;
    ASSERT_TRUE(ParseReport(result.err, offset, message, cause)) << result.err;
    EXPECT_EQ(message, kCouldNotMapShown);
    EXPECT_EQ(cause, BlockObjectPath() + ": cannot be mapped (ENOMEM)");
    EXPECT_FALSE(PathExists(BlockObjectPath())) << "the refused load left the object behind";
}

// The cause line's error names are the library's own, and read as glibc's
// own names read where glibc has them.
TEST(CauseLineTest, NamesEveryErrorAsGlibcDoes) {
#if defined(__GLIBC__) && (__GLIBC__ > 2 || __GLIBC_MINOR__ >= 32)
    for (int error = -1; error < 4096; ++error) {
        const char* theirs = error != 0 ? strerrorname_np(error) : nullptr;
        const char* ours = gmem::ErrorNumberName(error);
        EXPECT_STREQ(ours, theirs) << "error " << error;
    }
#else
    GTEST_SKIP() << "this C library has no names of its own to compare with";
#endif
}

struct CauseCase {
    const char* what;
    int error;
    const char* expected;  // after the object's path
};

TEST(CauseLineTest, GivesTheCheckOrCallAndItsError) {
    const CauseCase kCases[] = {
        {"cannot be locked", ENOLCK, ": cannot be locked (ENOLCK)"},
        {"cannot be opened", EWOULDBLOCK, ": cannot be opened (EAGAIN)"},
        {"cannot be mapped", 200, ": cannot be mapped (error 200)"},
        {"cannot be mapped", -7, ": cannot be mapped (error -7)"},
        {"belongs to another user", 0, ": belongs to another user"},
    };
    for (const CauseCase& c : kCases) {
        gmem::RecordRefusal("/Gmem-1000", c.what, c.error);
        char line[gmem::kCauseCapacity];
        ASSERT_TRUE(gmem::FormatRefusalCause(line));
        EXPECT_EQ(std::string(line), std::string("cause: " GMEM_SHM_DIRECTORY "/Gmem-1000") + c.expected);
    }
    // A name longer than the line's room is cut short, never overrun.
    const std::string long_what(2 * gmem::kCauseCapacity, 'x');
    gmem::RecordRefusal("/Gmem-1000", long_what.c_str(), EIO);
    char line[gmem::kCauseCapacity];
    ASSERT_TRUE(gmem::FormatRefusalCause(line));
    EXPECT_EQ(std::strlen(line), gmem::kCauseCapacity - 1);
    gmem::ForgetRefusal();
    EXPECT_FALSE(gmem::FormatRefusalCause(line));
    EXPECT_STREQ(line, "");
}

}  // namespace
