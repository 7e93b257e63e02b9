// gmem driven as a user would: holder processes (test_helper hold) share the block with
// it, write what it dumps and read what it writes.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "block_holders.h"
#include "child_process.h"
#include "library_loader.h"
#include "refusal_cases.h"
#include "tool_test_support.h"

namespace {

using gmem::support::ProgramResult;
using gmem::testing::Holder;
using gmem::testing::Join;
using gmem::testing::Leave;
using namespace gmem::tool_test;

// Quotes each argument so that a failure message shows empty words and spaces: {"write", "0", ""}
// becomes gmem 'write' '0' ''. Nothing is escaped, as the text is there to be read and not to be
// run again.
std::string Joined(const std::vector<std::string>& args) {
    std::string text = "gmem";
    for (const std::string& arg : args) text += " '" + arg + "'";
    return text;
}

// Builds the holder's read request, offset first: ReadRequest(9, 4) gives "read 9 4". The holder
// reads the block from its own process, so its answer shows what really reached the shared bytes,
// whatever gmem reported.
std::string ReadRequest(std::size_t offset, std::size_t length) {
    return "read " + std::to_string(offset) + " " + std::to_string(length);
}

TEST(ToolTest, DumpShowsWhatAnotherProcessWrote) {
    Holder holder = Join();
    ASSERT_TRUE(holder);
    // The offsets are chosen for where they fall in rows of 16. "Hello from B" at 100 starts 4
    // bytes into the row at 96 and ends it exactly at 111; the 12 bytes at 250 run over the row
    // boundary at 256; the 10 bytes at 990 end on the block's last byte, 999.
    const struct {
        std::size_t offset;
        std::string text;
    } writes[] = {{0, "first"}, {100, "Hello from B"}, {250, "across a row"}, {990, "0123456789"}};
    // Starts from zeros, so the test needs a block nobody wrote to before. Each write is applied
    // both to the block and to this copy, and the whole dump is compared with it at the end.
    std::string expected = kZeros;
    for (const auto& write : writes) {
        ASSERT_EQ(holder->Request("write " + std::to_string(write.offset) + " " + write.text), "ok");
        expected = BlockWith(expected, write.offset, write.text);
    }

    const ProgramResult result = Gmem({"dump"});
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.err, "");
    const std::vector<std::string> rows = Lines(result.out);
    // 1000 bytes at 16 a row make 62 full rows and one of 8, so 63. It is an ASSERT because the
    // next checks index rows[62], which would be out of range in a shorter dump.
    ASSERT_EQ(rows.size(), 63u) << result.out;
    EXPECT_EQ(rows[6], "00000060: 0000 0000 4865 6c6c 6f20 6672 6f6d 2042  ....Hello from B");
    // Row 62 starts at 62 * 16 = 992, or 3e0. The text written at 990 has its "01" at the end of
    // row 61, which leaves "23456789" here, with the hex padded to keep the text column in place.
    EXPECT_EQ(rows[62], "000003e0: 3233 3435 3637 3839                      23456789");
    std::string shown;
    ASSERT_TRUE(ReadDump(rows, shown)) << result.out;
    EXPECT_EQ(shown, expected);
    Leave(holder);
}

TEST(ToolTest, WriteAndFillChangeWhatAHolderReads) {
    Holder holder = Join();
    ASSERT_TRUE(holder);
    // The cases run in order on one block, and later ones rely on what earlier ones left. The
    // reads reach past the written bytes where a neighbour matters: reading 4 bytes from 9 after
    // writing 48 69 at 10 shows that bytes 9 and 12 stayed zero. 0x3e6 is 998, so "ok" fills the
    // last two bytes. The write of 21 at 999 gives "ZZZ!" because of the fill just before it.
    const struct {
        std::vector<std::string> args;
        std::size_t offset;  // what the holder then reads
        std::string bytes;
    } cases[] = {
        {{"write", "10", "48", "69"}, 9, std::string("\0Hi\0", 4)},
        {{"write", "0", "0x41", "ff", "7", "0"}, 0, std::string("A\xff\x07\0", 4)},
        {{"write", "0x3e6", "--string", "ok"}, 996, std::string("\0\0ok", 4)},
        {{"write", "500", "--string", "two words"}, 500, "two words"},
        {{"fill", "5a"}, 0, std::string(1000, 'Z')},
        {{"write", "999", "21"}, 996, "ZZZ!"},
        {{"fill", "0"}, 0, kZeros},
    };
    for (const auto& c : cases) {
        const ProgramResult result = Gmem(c.args);
        EXPECT_EQ(result.status, 0) << Joined(c.args) << ": " << result.err;
        // A write or fill that succeeds prints nothing on either stream; joining the two checks
        // both at once.
        EXPECT_EQ(result.out + result.err, "") << Joined(c.args);
        EXPECT_EQ(holder->Request(ReadRequest(c.offset, c.bytes.size())), c.bytes) << Joined(c.args);
    }
    Leave(holder);
}

TEST(ToolTest, RefusesBadCommandsWithStatus2AndChangesNothing) {
    Holder holder = Join();
    ASSERT_TRUE(holder);
    // The holder takes its fill value in decimal, while gmem fill takes hex: 90 here is the 5a
    // used elsewhere. A nonzero pattern lets a stray clear show up as well as a stray write.
    ASSERT_EQ(holder->Request("fill 90"), "ok");  // 'Z'
    for (const RefusalCase& c : kRefusalCases) {
        const std::vector<std::string>& args = c.args;
        const ProgramResult result = Gmem(args);
        EXPECT_EQ(result.status, 2) << Joined(args);
        EXPECT_EQ(result.out, "") << Joined(args);
        // rfind with position 0 can match only at the very start, so this is a prefix test: the
        // message must begin with "gmem: ". The refusal's own piece may stand anywhere in it.
        EXPECT_EQ(result.err.rfind("gmem: ", 0), 0u) << Joined(args) << ": " << result.err;
        EXPECT_NE(result.err.find(c.refusal), std::string::npos) << Joined(args) << ": " << result.err;
        EXPECT_NE(result.err.find("gmem --help"), std::string::npos) << Joined(args) << ": " << result.err;
        // The whole block is read again after each command and not once at the end, so a failure
        // names the command that changed it.
        EXPECT_EQ(holder->Request(ReadRequest(0, 1000)), std::string(1000, 'Z')) << Joined(args);
    }
    Leave(holder);
}

// A copy of gmem alone in a directory of its own: it finds no library.
class LonelyToolTest : public ::testing::Test {
protected:
    // The process id in the directory name keeps test processes running at the same time out of
    // each other's way. overwrite_existing lets the copy succeed over one left behind under the
    // same id. The file name is kept as built, along with any extension the platform needs to run
    // it.
    void SetUp() override {
        directory_ = std::filesystem::temp_directory_path() /
                     ("gmem-tool-" + std::to_string(gmem::support::CurrentProcessId()));
        std::filesystem::create_directories(directory_);
        const std::filesystem::path built(Tool());
        copy_ = (directory_ / built.filename()).string();
        std::filesystem::copy_file(built, copy_, std::filesystem::copy_options::overwrite_existing);
    }
    // The fixture's Run waits for the program to end, so by now no copy it started is still
    // running from this directory. GoogleTest calls this after a failed ASSERT in the test body
    // too.
    void TearDown() override { std::filesystem::remove_all(directory_); }

    // Hides the free function of the same name, so the call has to be qualified: a plain
    // Run(copy_, args) would find this one-argument member and not compile.
    ProgramResult Run(const std::vector<std::string>& args) { return gmem::tool_test::Run(copy_, args); }

    std::filesystem::path directory_;
    std::string copy_;
};

TEST_F(LonelyToolTest, HelpAndVersionNeedNoLibrary) {
    const ProgramResult help = Run({"--help"});
    EXPECT_EQ(help.status, 0) << help.err;
    EXPECT_EQ(help.err, "");
    for (const char* section : {"NAME", "SYNOPSIS", "DESCRIPTION", "COMMANDS", "EXIT STATUS"}) {
        // The newline put in front of the output lets a heading on the very first line match too.
        // With newlines on both sides, a section name counts only when it is a whole line, not
        // when it turns up inside a sentence.
        EXPECT_NE(("\n" + help.out).find(std::string("\n") + section + "\n"), std::string::npos) << section;
    }

    const ProgramResult version = Run({"--version"});
    EXPECT_EQ(version.status, 0) << version.err;
    // The two adjacent string literals join into one element, so the output must be exactly one
    // line. This needs GMEM_EXPECTED_VERSION to be a string literal.
    EXPECT_EQ(Lines(version.out), std::vector<std::string>{"gmem " GMEM_EXPECTED_VERSION});
    EXPECT_EQ(version.err, "");
}

// gmem help COMMAND and gmem COMMAND --help: the command's synopsis lines
// and its entries, as --help has them; gmem help: --help itself.
TEST_F(LonelyToolTest, HelpOnACommandGivesItsUsageAndItsEntry) {
    const std::string usage = Run({"--help"}).out;
    EXPECT_EQ(Run({"help"}).out, usage);
    const struct {
        std::string command;
        std::vector<std::string> lines;  // each in the command's help and in --help
    } cases[] = {
        {"dump", {"usage: gmem dump", "dump    Prints the 1000 bytes as xxd does: 16 a row, each row the offset"}},
        {"watch", {"usage: gmem watch", "watch   Shows the block until Ctrl-C, looking at it 50 times a second"}},
        {"status",
         {"usage: gmem status", "status  Whether the block exists, where, its size, owner and mode, and",
          "Exit status: 0 success, 1 no block (or it cannot be used), 2 usage error, 3 a block the library "
          "would refuse; gmem --help says more."}},
        {"hold",
         {"usage: gmem hold", "       gmem hold -- COMMAND [ARG]...",
          "hold    Holds the block until Ctrl-C (a new block of zeros when no one", "hold -- COMMAND [ARG]..."}},
        {"write",
         {"usage: gmem write OFFSET BYTE...", "       gmem write OFFSET --string TEXT", "write OFFSET BYTE...",
          "write OFFSET --string TEXT"}},
        {"fill", {"usage: gmem fill BYTE", "fill BYTE", "Sets all 1000 bytes to BYTE."}},
        {"help", {"usage: gmem help [COMMAND]", "help [COMMAND]"}},
    };
    for (const auto& c : cases) {
        const ProgramResult help = Run({"help", c.command});
        EXPECT_EQ(help.status, 0) << c.command << ": " << help.err;
        EXPECT_EQ(help.err, "") << c.command;
        // Four spellings must print what "gmem help dump" prints: dump --help, --help dump, dump
        // -h and -h dump.
        for (const std::string& asked : {std::string("--help"), std::string("-h")}) {
            for (const std::vector<std::string>& args :
                 {std::vector<std::string>{c.command, asked}, std::vector<std::string>{asked, c.command}}) {
                const ProgramResult same = Run(args);
                EXPECT_EQ(same.status, 0) << Joined(args);
                EXPECT_EQ(same.out, help.out) << Joined(args);
            }
        }
        const std::vector<std::string> lines = Lines(help.out);
        for (const std::string& line : c.lines) {
            // A piece of a line is enough, so the table need not repeat indents or the rest of a
            // long line.
            const bool in_help = std::any_of(lines.begin(), lines.end(), [&](const std::string& l) {
                return l.find(line) != std::string::npos;
            });
            EXPECT_TRUE(in_help) << line << "\nin gmem help " << c.command << ":\n" << help.out;
            // Drops the 7 characters of "usage: " and looks for the rest as a synopsis line of
            // --help: "usage: gmem dump" must appear there as "    gmem dump" up to the end of its
            // line.
            if (line.rfind("usage: ", 0) == 0) {
                EXPECT_NE(usage.find("    " + line.substr(7) + "\n"), std::string::npos) << line;
            } else if (line.rfind("Exit status", 0) != 0 && line.rfind("  ", 0) != 0) {
                EXPECT_NE(usage.find("    " + line), std::string::npos) << line << " is not in --help";
            }
        }
        // A command's help must stay under half the length of the full text, which catches a help
        // that simply prints everything.
        EXPECT_LT(help.out.size(), usage.size() / 2) << c.command << ": more than its own part";
    }
}

TEST_F(LonelyToolTest, OnlyTheCommandsThatHoldTheBlockNeedTheLibrary) {
    Holder holder = Join();
    ASSERT_TRUE(holder);
    ASSERT_EQ(holder->Request("write 0 seen"), "ok");
    // 19 characters take in the offset and the first four bytes: 10 for "00000000: " and 9 for
    // "7365 656e", which is "seen" in hex.
    EXPECT_EQ(Run({"dump"}).out.substr(0, 19), "00000000: 7365 656e") << "dump looks without the library";
    EXPECT_EQ(Run({"status"}).status, 0);
    const std::string library = gmem::support::LoadedLibrary::DefaultName();
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"hold"}, {"write", "0", "41"}, {"fill", "0"}}) {
        const ProgramResult result = Run(args);
        EXPECT_EQ(result.status, 1) << Joined(args);
        EXPECT_EQ(result.out, "") << Joined(args);
        // The block does exist here, so status 1 could not come from a missing one; the message
        // has to name the library that failed to load.
        EXPECT_EQ(result.err.rfind("gmem: cannot load " + library, 0), 0u) << Joined(args) << ": " << result.err;
    }
    // Either write would show in these five bytes: "write 0 41" would turn the s into A, and "fill
    // 0" would clear them all.
    EXPECT_EQ(holder->Request(ReadRequest(0, 5)), std::string("seen\0", 5));
    // A usage error is found before any load.
    EXPECT_EQ(Run({"write", "1000", "41"}).status, 2);
    Leave(holder);
}

// Whether there is a block, as gmem status tells (1: none).
bool BlockExists() { return Gmem({"status"}).status != 1; }

// Asks gmem status until the block is gone; false if it is still there
// after a minute, a bound there only so that a block kept alive cannot
// hang the test.
bool BlockGoes() {
    // steady_clock does not jump when the system time is set, so the minute stays a minute.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(1);
    while (std::chrono::steady_clock::now() < deadline) {
        if (!BlockExists()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return false;
}

TEST(ToolTest, WithNoBlockDumpWatchAndStatusSaySoAndMakeNone) {
    // The block is shared by all processes that hold it, so a holder left over from another test,
    // or running beside this one, makes this fail at once instead of confusing the cases below.
    ASSERT_FALSE(BlockExists()) << "a block is there to begin with";
    const struct {
        std::vector<std::string> args;
        std::string out, err;
    } cases[] = {
        {{"dump"}, "", "gmem: no block: no process holds it now"},
        {{"watch"}, "", "gmem: no block: no process holds it now"},
        {{"status"}, "state:    none: no process holds the block", ""},
    };
    for (const auto& c : cases) {
        const ProgramResult result = Gmem(c.args);
        EXPECT_EQ(result.status, 1) << Joined(c.args);
        // An empty expectation means the stream must be empty. Otherwise standard output needs the
        // piece somewhere, while standard error must begin with it. For status, "none" is an
        // answer, so it goes to standard output even though the exit status is 1.
        if (c.out.empty()) EXPECT_EQ(result.out, "") << Joined(c.args);
        else EXPECT_NE(result.out.find(c.out), std::string::npos) << Joined(c.args) << ": " << result.out;
        if (c.err.empty()) EXPECT_EQ(result.err, "") << Joined(c.args);
        else EXPECT_EQ(result.err.rfind(c.err, 0), 0u) << Joined(c.args) << ": " << result.err;
        EXPECT_FALSE(BlockExists()) << Joined(c.args) << " made a block";
    }
}

TEST(ToolTest, LookingDoesNotHoldTheBlock) {
    Holder holder = Join();
    ASSERT_TRUE(holder);
    ASSERT_EQ(holder->Request("write 0 only the holder keeps this"), "ok");
    auto watch = gmem::support::ChildProcess::Start(Tool(), {"watch"});
    ASSERT_TRUE(watch);
    // Waiting for the first row proves that the watch is already looking at the block before the
    // holder leaves; without it the watch might start too late to test anything. 6f6e 6c79 is
    // "only", the start of the text just written.
    EXPECT_EQ(watch->ReadLine().rfind("00000000: 6f6e 6c79", 0), 0u) << "watch did not start";
    EXPECT_EQ(Gmem({"dump"}).status, 0);
    EXPECT_EQ(Gmem({"status"}).status, 0);

    // With a watch running and dumps and status taken, the block goes with
    // its only holder, and the next loader gets zeros.
    Leave(holder);
    EXPECT_TRUE(BlockGoes()) << "the block outlived its last holder";
    Holder next = Join();
    ASSERT_TRUE(next);
    EXPECT_EQ(next->Request("zeros"), "zeros");
    // The watch is ended only now, so it was still running when the old block went and the next
    // holder found zeros.
    watch->Kill();
    Leave(next);
}

// gmem hold, holding once it has said so.
Holder Hold() {
    Holder hold = gmem::support::ChildProcess::Start(Tool(), {"hold"});
    // An ASSERT cannot be used in a function that returns a value, so the failure is recorded here
    // and callers check the returned holder themselves.
    EXPECT_TRUE(hold);
    if (hold) {
        // Blocks until gmem has announced that it holds the block. Without this wait, a caller's
        // next write could run before there is a holder and be refused.
        const std::string line = hold->ReadLine();
        EXPECT_EQ(line.rfind("gmem: holding ", 0), 0u) << line;
    }
    return hold;
}

TEST(ToolTest, WritesThatWouldVanishAreRefusedAndHoldKeepsABlockToWriteInto) {
    ASSERT_FALSE(BlockExists()) << "a block is there to begin with";
    // Used twice: first refused with no holder, then accepted with one. The fill comes last, so on
    // the second run it covers both the A at 0 and "lost" at 10 to 13, which is why the 15 bytes
    // read below are all Z.
    const std::vector<std::string> writes[] = {
        {"write", "0", "41"}, {"write", "10", "--string", "lost"}, {"fill", "5a"}};
    for (const std::vector<std::string>& args : writes) {
        const ProgramResult result = Gmem(args);
        EXPECT_EQ(result.status, 1) << Joined(args);
        EXPECT_EQ(result.out, "") << Joined(args);
        EXPECT_NE(result.err.find("nothing was written"), std::string::npos) << Joined(args) << ": " << result.err;
        EXPECT_FALSE(BlockExists()) << Joined(args) << " left a block";
    }

    // Primed with gmem hold alone, the block keeps what was written for
    // the program that joins it.
    Holder hold = Hold();
    ASSERT_TRUE(hold);
    for (const std::vector<std::string>& args : writes) {
        const ProgramResult result = Gmem(args);
        EXPECT_EQ(result.status, 0) << Joined(args) << ": " << result.err;
    }
    // Joins after the writes were made, so what it reads was kept by gmem hold and not by this
    // process.
    Holder holder = Join();
    ASSERT_TRUE(holder);
    EXPECT_EQ(holder->Request(ReadRequest(0, 15)), "ZZZZZZZZZZZZZZZ");
    ASSERT_EQ(Gmem({"write", "0", "--string", "primed"}).status, 0);
    EXPECT_EQ(holder->Request(ReadRequest(0, 7)), "primedZ");
    hold->Kill();
    Leave(holder);
}

// gmem hold -- COMMAND: the block is held before COMMAND starts (so a
// gmem write in it has another holder) and while it runs; gmem ends with
// COMMAND's status, and the block goes with it.
TEST(ToolTest, HoldRunsACommandWhileItHoldsTheBlockAndEndsWithItsStatus) {
    ASSERT_FALSE(BlockExists()) << "a block is there to begin with";
    // A lone gmem write ends with status 1, so the 0 of the first case shows that the block was
    // held before the command began. The nested hold passes the status through two levels. A
    // command that cannot be started gives 127, and one ended by signal 15 gives 128 + 15 = 143.
    const struct {
        std::vector<std::string> command;  // after "gmem hold --"; "gmem" is the tool
        int status;
        std::string err;  // a piece of gmem's standard error
    } cases[] = {
        {{"gmem", "write", "0", "--string", "held"}, 0, ""},
        {{"gmem", "status"}, 0, ""},
        {{"gmem", "write", "1000", "41"}, 2, "outside the block"},
        {{"gmem", "hold", "--", "gmem", "fill", "5a"}, 0, ""},
        {{"no-such-program-of-gmem"}, 127, "cannot run no-such-program-of-gmem"},
#ifndef _WIN32
        {{"sh", "-c", "exit 7"}, 7, ""},
        {{"sh", "-c", "kill -TERM $$"}, 128 + 15, ""},
#endif
    };
    for (const auto& c : cases) {
        std::vector<std::string> args = {"hold", "--"};
        // The word "gmem" is replaced wherever it stands, so the nested hold also runs the program
        // built beside the tests and not one found on the path.
        for (const std::string& word : c.command) args.push_back(word == "gmem" ? Tool() : word);
        const ProgramResult result = Gmem(args);
        EXPECT_EQ(result.status, c.status) << Joined(c.command) << ": " << result.err;
        // An empty piece is found in any text, so those cases check nothing about standard error.
        EXPECT_NE(result.err.find(c.err), std::string::npos) << Joined(c.command) << ": " << result.err;
        EXPECT_FALSE(BlockExists()) << Joined(c.command) << " left a block";
    }
    // What the command wrote is what a holder that was there all along reads.
    Holder holder = Join();
    ASSERT_TRUE(holder);
    EXPECT_EQ(Gmem({"hold", "--", Tool(), "write", "0", "--string", "seen"}).status, 0);
    EXPECT_EQ(holder->Request(ReadRequest(0, 5)), std::string("seen\0", 5));
    Leave(holder);
}

// The next dump from a `gmem watch` whose output is a pipe: after the
// first, each follows an empty line. False at the end of the output or on
// anything else.
bool NextDump(gmem::support::ChildProcess& watch, bool first, std::string& bytes) {
    // The empty line is read at the start of the next dump, not at the end of this one: it arrives
    // only with the next change, and waiting for it here would stall the caller.
    if (!first && watch.ReadLine() != "") return false;
    std::vector<std::string> rows;
    for (int row = 0; row < 63; ++row) rows.push_back(watch.ReadLine());
    return ReadDump(rows, bytes);
}

// Reads dumps until one shows `expected`; false after `most` others.
bool NextDumpShows(gmem::support::ChildProcess& watch, const std::string& expected, int most) {
    std::string bytes;
    for (int dump = 0; dump < most; ++dump) {
        // Passes false for `first`, so the caller must already have read the opening dump;
        // otherwise its first row would be taken for the missing empty line.
        if (!NextDump(watch, false, bytes)) return false;
        if (bytes == expected) return true;
    }
    return false;
}

TEST(ToolTest, WatchWithoutATerminalPrintsADumpAtOnceAndAtEachChange) {
    Holder holder = Join();
    ASSERT_TRUE(holder);
    ASSERT_EQ(holder->Request("write 0 before"), "ok");
    std::string expected = BlockWith(kZeros, 0, "before");
    auto watch = gmem::support::ChildProcess::Start(Tool(), {"watch"});
    ASSERT_TRUE(watch);
    std::string bytes;
    ASSERT_TRUE(NextDump(*watch, true, bytes));
    EXPECT_EQ(bytes, expected) << "the first dump";

    // A change can be seen half done; the dump after it shows all of it.
    for (const auto& change : {std::make_pair(500, "changed"), std::make_pair(993, "the end")}) {
        ASSERT_EQ(holder->Request("write " + std::to_string(change.first) + " " + change.second), "ok");
        expected = BlockWith(expected, change.first, change.second);
        EXPECT_TRUE(NextDumpShows(*watch, expected, 8)) << change.second;
    }
    watch->Kill();
    Leave(holder);
}

}  // namespace
