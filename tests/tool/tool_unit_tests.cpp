// The tool's pure parts: reading offsets, bytes and command lines, and
// formatting rows.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "command_line.h"
#include "hex_format.h"
#include "refusal_cases.h"
#ifndef _WIN32
#include "observer.h"
#endif

namespace {

using gmem::tool::FormatDump;
using gmem::tool::FormatRow;
using gmem::tool::Marking;
using gmem::tool::ParseByte;
using gmem::tool::ParseCommandLine;
using gmem::tool::ParsedCommand;
using gmem::tool::ParseOffset;

// A number that reads as `value`, or is refused with a message holding
// `refusal`.
struct NumberCase {
    // An empty refusal marks a number that must be accepted; `value` is compared only then, and
    // the 0 in refused cases is a filler.
    std::string text;
    std::size_t value;
    std::string refusal;
};

using gmem::tool_test::kNotByte;
using gmem::tool_test::kNotOffset;
using gmem::tool_test::kOutside;
using gmem::tool_test::kRefusalCases;
using gmem::tool_test::kTooBig;
using gmem::tool_test::RefusalCase;

// Each case read with `parse`; a refused one leaves the number as it was.
template <typename Number, std::size_t count>
void ExpectNumbers(const NumberCase (&cases)[count],
                   bool (*parse)(const std::string&, Number&, std::string&)) {
    for (const NumberCase& c : cases) {
        // 0x5a fits both number types and is not the value of any accepted case, so a parser that
        // reports success without storing anything fails, as does one that stores something before
        // refusing.
        const Number untouched = 0x5a;
        Number number = untouched;
        std::string error;
        const bool ok = parse(c.text, number, error);
        EXPECT_EQ(ok, c.refusal.empty()) << "'" << c.text << "': " << error;
        if (ok) {
            EXPECT_EQ(number, c.value) << "'" << c.text << "'";
        } else {
            // The piece of message tells the kinds of refusal apart: a well-formed number that is
            // too large must not be reported as malformed, nor the other way round.
            EXPECT_NE(error.find(c.refusal), std::string::npos) << "'" << c.text << "': " << error;
            EXPECT_EQ(number, untouched) << "'" << c.text << "' changed the number";
        }
    }
}

TEST(ParseOffsetTest, ReadsDecimalAndHexInsideTheBlockOnly) {
    // A leading zero does not mean octal: "010" is 10, not 8. 0x3e7 is 3 * 256 + 14 * 16 + 7 =
    // 999, the last offset, and 0x3e8 is the first one outside. The very long numbers do not fit
    // in 64 bits and must still be called outside, not wrap round to a small offset. "3e7" is
    // refused because hex needs its 0x here.
    const NumberCase cases[] = {
        {"0", 0, ""},          {"999", 999, ""},         {"010", 10, ""},
        {"0x0", 0, ""},        {"0x3e7", 999, ""},       {"0X3E7", 999, ""},
        {"1000", 0, kOutside}, {"0x3e8", 0, kOutside},   {"99999999999999999999999", 0, kOutside},
        {"0xffffffffffffffffffff", 0, kOutside},         {"", 0, kNotOffset},
        {"-1", 0, kNotOffset}, {"+1", 0, kNotOffset},    {" 1", 0, kNotOffset},
        {"1 ", 0, kNotOffset}, {"12a", 0, kNotOffset},   {"0x", 0, kNotOffset},
        {"0x-1", 0, kNotOffset}, {"3e7", 0, kNotOffset}, {"0x3g", 0, kNotOffset},
    };
    ExpectNumbers<std::size_t>(cases, ParseOffset);
}

TEST(ParseByteTest, ReadsHexFrom00ToFf) {
    // Bytes are hex with or without 0x, so "41" is 65. The value decides and not the length:
    // "00ff" is accepted, while "100", which is 256, is the first too big. "\\x41" is four
    // characters starting with a backslash, and is refused.
    const NumberCase cases[] = {
        {"0", 0, ""},        {"00", 0, ""},        {"7", 7, ""},          {"41", 0x41, ""},
        {"ff", 0xff, ""},    {"FF", 0xff, ""},     {"0x41", 0x41, ""},    {"0Xff", 0xff, ""},
        {"00ff", 0xff, ""},  {"100", 0, kTooBig},  {"0x100", 0, kTooBig}, {"fffff", 0, kTooBig},
        {"", 0, kNotByte},   {"g", 0, kNotByte},   {"4g", 0, kNotByte},   {"-1", 0, kNotByte},
        {"0x", 0, kNotByte}, {" 1", 0, kNotByte},  {"\\x41", 0, kNotByte},
    };
    ExpectNumbers<unsigned char>(cases, ParseByte);
}

// Brackets keep word boundaries and empty words visible: {"write", "0", ""} gives [write][0][].
std::string Joined(const std::vector<std::string>& args) {
    std::string text;
    for (const std::string& arg : args) text += "[" + arg + "]";
    return text;
}

// help [COMMAND] and COMMAND --help: the help of that command.
TEST(ParseCommandLineTest, HelpNamesItsTopic) {
    // An empty topic stands for the whole help.
    const struct {
        std::vector<std::string> args;
        std::string topic;
    } cases[] = {
        {{"help"}, ""},         {{"--help"}, ""},           {{"help", "write"}, "write"},
        {{"dump", "--help"}, "dump"}, {{"status", "-h"}, "status"}, {{"fill", "--help"}, "fill"},
        {{"write", "--help"}, "write"}, {{"help", "hold"}, "hold"},
    };
    for (const auto& c : cases) {
        const ParsedCommand parsed = ParseCommandLine(c.args);
        ASSERT_TRUE(parsed.ok) << Joined(c.args) << ": " << parsed.error;
        // The name is "help" even for "dump --help": the command asked about moves to the topic,
        // and so does not run.
        EXPECT_EQ(parsed.command.name, "help") << Joined(c.args);
        EXPECT_EQ(parsed.command.topic, c.topic) << Joined(c.args);
    }
}

TEST(ParseCommandLineTest, AcceptsEachCommandInItsForm) {
    struct Case {
        std::vector<std::string> args;
        std::string name;
        std::size_t offset;
        std::string bytes;
    };
    // Several cases sit on the limit: 990 plus ten bytes and 999 plus one byte both end at exactly
    // 1000. The word after --string is taken as it is, even when it is "--string" again. A fill
    // carries its one byte, not 1000 copies. Bytes holding a zero need an explicit length, since a
    // plain literal would stop at it.
    const Case cases[] = {
        {{"--help"}, "help", 0, ""},
        {{"-h"}, "help", 0, ""},
        {{"--version"}, "--version", 0, ""},
        {{"dump"}, "dump", 0, ""},
        {{"watch"}, "watch", 0, ""},
        {{"status"}, "status", 0, ""},
        {{"hold"}, "hold", 0, ""},
        {{"write", "0", "41"}, "write", 0, "A"},
        {{"write", "0x10", "48", "0x69", "0"}, "write", 16, std::string("Hi\0", 3)},
        {{"write", "999", "ff"}, "write", 999, "\xff"},
        {{"write", "990", "--string", "ten bytes!"}, "write", 990, "ten bytes!"},
        {{"write", "0", "--string", "--string"}, "write", 0, "--string"},
        {{"fill", "5a"}, "fill", 0, "Z"},
        {{"fill", "0"}, "fill", 0, std::string(1, '\0')},
    };
    for (const Case& c : cases) {
        const ParsedCommand parsed = ParseCommandLine(c.args);
        ASSERT_TRUE(parsed.ok) << Joined(c.args) << ": " << parsed.error;
        EXPECT_EQ(parsed.command.name, c.name) << Joined(c.args);
        EXPECT_EQ(parsed.command.offset, c.offset) << Joined(c.args);
        EXPECT_EQ(std::string(parsed.command.bytes.begin(), parsed.command.bytes.end()), c.bytes)
            << Joined(c.args);
        // Which argument holds the TEXT of --string, for the platform to read again.
        const bool text = c.args.size() > 2 && c.args[2] == "--string";
        EXPECT_EQ(parsed.command.text_argument, text ? 3 : -1) << Joined(c.args);
    }
}

TEST(ParseCommandLineTest, RefusesWhatIsMalformedOrReachesPastTheBlock) {
    for (const RefusalCase& c : kRefusalCases) {
        const ParsedCommand parsed = ParseCommandLine(c.args);
        EXPECT_FALSE(parsed.ok) << Joined(c.args);
        EXPECT_NE(parsed.error.find(c.refusal), std::string::npos) << Joined(c.args) << ": " << parsed.error;
        // A message must stay on one line, even where it quotes the argument it refuses.
        EXPECT_EQ(parsed.error.find('\n'), std::string::npos) << Joined(c.args) << ": one line";
    }
}

// Every row of the command table is a command the line takes, with its
// synopsis and entries in the whole usage and a help of its own: a new
// row needs nothing more to be documented.
TEST(CommandTableTest, EachRowIsParsedAndDocumentedFromTheRowAlone) {
    const std::string usage = gmem::tool::UsageText();
    std::size_t rows = 0;
    for (const gmem::tool::CommandRow& row : gmem::tool::Commands()) {
        ++rows;
        const std::string name = row.name;
        EXPECT_TRUE(gmem::tool::IsCommand(name)) << name;
        const ParsedCommand help = ParseCommandLine({"help", name});
        ASSERT_TRUE(help.ok) << name << ": " << help.error;
        EXPECT_EQ(help.command.topic, name);
        const std::string text = gmem::tool::CommandHelp(name);
        // The help must begin with this text, so a row's synopsis has to start with "gmem" and the
        // row's own name.
        EXPECT_EQ(text.rfind("usage: gmem " + name, 0), 0u) << text;
        // Takes the first line of the entries. When there is no newline, find gives npos and
        // substr returns the whole string, so a one-line entry works too.
        const std::string first_term = std::string(row.entries).substr(0, std::string(row.entries).find('\n'));
        EXPECT_NE(usage.find("\n    " + first_term + "\n"), std::string::npos) << first_term;
        EXPECT_NE(text.find(row.exit_status), std::string::npos) << name;
        std::string synopsis = row.synopsis;
        // Takes the synopsis apart line by line. The erase runs after the body, so the body still
        // sees the line it checks: "a\nb\n" checks a, becomes "b\n", checks b, then is empty and
        // the loop ends. A line counts only if a newline ends it.
        for (std::size_t end; (end = synopsis.find('\n')) != std::string::npos; synopsis.erase(0, end + 1)) {
            EXPECT_NE(usage.find("\n    " + synopsis.substr(0, end) + "\n"), std::string::npos) << synopsis;
        }
    }
    // Also shows that the loop ran at all, as an empty table would pass every check inside it.
    // Adding or removing a command means changing this number.
    EXPECT_EQ(rows, 7u) << "dump, watch, status, hold, write, fill, help";
    EXPECT_EQ(gmem::tool::FindCommand("frobnicate"), nullptr);
}

TEST(FormatRowTest, LaysOutRowsAsXxdDoes) {
    struct Case {
        std::string bytes;
        std::size_t offset;
        std::string row;
    };
    // Sixteen bytes take 39 characters of hex, 32 digits and 7 spaces, and two more spaces lead to
    // the text. Shorter rows are padded to the same column. Characters from 20 to 7e are shown as
    // themselves, while 1f, 7f and above become dots. Given 18 bytes, the row shows the first 16
    // and leaves out YZ.
    const Case cases[] = {
        {std::string("Hello from B\0\1\2\3", 16), 0x60,
         "00000060: 4865 6c6c 6f20 6672 6f6d 2042 0001 0203  Hello from B...."},
        {"qrstuvwxyz", 0x10, "00000010: 7172 7374 7576 7778 797a                 qrstuvwxyz"},
        {"A", 0x3e0, "000003e0: 41                                       A"},
        {"\x1f\x20\x7e\x7f\x80\xff", 0, "00000000: 1f20 7e7f 80ff                           . ~..."},
        {"0123456789abcdefXYZ", 0x12345678,
         "12345678: 3031 3233 3435 3637 3839 6162 6364 6566  0123456789abcdef"},
    };
    for (const Case& c : cases) {
        const auto* bytes = reinterpret_cast<const unsigned char*>(c.bytes.data());
        EXPECT_EQ(FormatRow(bytes, c.bytes.size(), c.offset), c.row);
    }
}

TEST(FormatRowTest, WrapsMarkedBytesInBothColumns) {
    const unsigned char bytes[] = {'a', 'b', 'c', 'd', 'e'};
    // One flag for each byte, by index. Neighbouring marked bytes are wrapped one by one, not as a
    // run. The marks do not count towards the width: "6162 6364 65" is 12 characters, so 29 spaces
    // follow to reach the text column at 41, just as without marks.
    const bool marked[] = {false, true, true, false, true};
    EXPECT_EQ(FormatRow(bytes, 5, 0x20, marked, Marking{"<", ">"}),
              "00000020: 61<62> <63>64 <65>                             a<b><c>d<e>");
}

TEST(FormatDumpTest, OneRowPerSixteenBytesEachEndingInANewline) {
    const std::string zeros(1000, '\0');
    const auto* bytes = reinterpret_cast<const unsigned char*>(zeros.data());
    // No bytes give no text at all, not a row with an empty body.
    EXPECT_EQ(FormatDump(bytes, 0), "");
    EXPECT_EQ(FormatDump(bytes, 16), "00000000: 0000 0000 0000 0000 0000 0000 0000 0000  ................\n");
    EXPECT_EQ(FormatDump(bytes, 17), "00000000: 0000 0000 0000 0000 0000 0000 0000 0000  ................\n"
                                     "00000010: 00                                       .\n");
    const std::string dump = FormatDump(bytes, zeros.size());
    EXPECT_EQ(std::count(dump.begin(), dump.end(), '\n'), 63);
    const std::string last = "000003e0: 0000 0000 0000 0000                      ........\n";
    // Guards the subtraction below: sizes are unsigned, so with a dump shorter than `last` it
    // would wrap to a huge position and substr would throw.
    ASSERT_GE(dump.size(), last.size());
    EXPECT_EQ(dump.substr(dump.size() - last.size()), last);
}

#ifndef _WIN32
TEST(HolderLockLineTest, CountsOnlyHoldersSharedLocksOnByte0OfThatFile) {
    // The object: device fe:00, inode 4242.
    const struct {
        std::string line;
        bool holder;
    } cases[] = {
        {"1: OFDLCK ADVISORY  READ -1 fe:00:4242 0 0", true},
        {"lock:\t1: OFDLCK ADVISORY  READ -1 fe:00:4242 0 0", true},  // fdinfo's form
        {"12: OFDLCK ADVISORY  READ -1 fe:00:4242 0 0", true},
        {"1: OFDLCK ADVISORY  WRITE -1 fe:00:4242 0 0", false},  // alone, for a moment
        {"1: OFDLCK ADVISORY  WRITE -1 fe:00:4242 1 1", false},  // exclusive, another byte
        {"1: OFDLCK ADVISORY  READ -1 fe:00:4242 1 1", false},
        {"1: OFDLCK ADVISORY  READ -1 fe:00:4242 0 EOF", false},
        {"1: -> OFDLCK ADVISORY  READ -1 fe:00:4242 0 0", false},  // waiting, not holding
        {"1: POSIX  ADVISORY  READ 1234 fe:00:4242 0 0", false},
        {"1: FLOCK  ADVISORY  READ 1234 fe:00:4242 0 EOF", false},
        {"1: OFDLCK ADVISORY  READ -1 fe:00:4243 0 0", false},
        {"1: OFDLCK ADVISORY  READ -1 fe:01:4242 0 0", false},
        {"1: OFDLCK ADVISORY  READ -1 00:fe:4242 0 0", false},
        {"1: OFDLCK ADVISORY  READ -1 fe:00:42420 0 0", false},
        {"1: OFDLCK ADVISORY  READ -1 fe:00:4242x 0 0", false},
        {"1: OFDLCK ADVISORY  READ -1", false},
        {"", false},
    };
    for (const auto& c : cases) {
        // The device numbers in the line are hex and the inode is decimal, so fe:00:4242 matches
        // 0xfe, 0 and 4242.
        EXPECT_EQ(gmem::observer::IsHolderLockLine(c.line, 0xfe, 0, 4242), c.holder) << c.line;
    }
}
#endif

}  // namespace
