// Command lines gmem refuses, each with a piece of the message it must give:
// the parser's unit test checks the message, the process-level test that
// gmem itself exits with status 2, says so on standard error and leaves the
// block alone. One table, so both test the same refusals.
#pragma once

#include <string>
#include <vector>

namespace gmem::tool_test {

struct RefusalCase {
    std::vector<std::string> args;
    std::string refusal;  // a piece of the one-line message
};

inline const char kNotOffset[] = "is not an offset";
inline const char kOutside[] = "outside the block";
inline const char kNotByte[] = "is not a byte";
inline const char kTooBig[] = "more than ff";

inline const RefusalCase kRefusalCases[] = {
    {{}, "no command"},
    {{"frobnicate"}, "unknown command 'frobnicate'"},
    {{"--frobnicate"}, "unknown option '--frobnicate'"},
    {{"Dump"}, "unknown command"},
    {{"dump", "0"}, "dump takes no arguments"},
    {{"watch", "--verbose"}, "watch takes no arguments"},
    {{"watch", "--help", "x"}, "watch takes no arguments"},
    {{"help", "frobnicate"}, "unknown command 'frobnicate'"},
    {{"help", "dump", "watch"}, "help takes one COMMAND"},
    {{"help", "--version"}, "unknown command '--version'"},
    {{"frobnicate", "--help"}, "unknown command 'frobnicate'"},
    {{"status", "x"}, "status takes no arguments"},
    {{"hold", "5"}, "hold takes no arguments"},
    {{"--version", "x"}, "takes no arguments"},
    {{"write"}, "needs an OFFSET"},
    {{"write", "0"}, "needs bytes"},
    {{"write", "1000", "41"}, kOutside},
    {{"write", "0x3e8", "41"}, kOutside},
    {{"write", "-1", "41"}, kNotOffset},
    {{"write", "", "41"}, kNotOffset},
    {{"write", "12abc", "41"}, kNotOffset},
    {{"write", "99999999999999999999", "41"}, kOutside},
    {{"write", "0", "4g"}, kNotByte},
    {{"write", "0", "41", "4g"}, kNotByte},
    {{"write", "0", ""}, kNotByte},
    {{"write", "0", "41", ""}, kNotByte},
    {{"write", "0", "41", "100"}, kTooBig},
    {{"write", "999", "41", "42"}, "2 bytes at offset 999 would end at 1001"},
    {{"write", "0x3e0", "0", "1", "2", "3", "4", "5", "6", "7", "8"}, "would end at 1001"},
    {{"write", "991", "--string", "ten bytes!"}, "would end at 1001"},
    {{"write", "995", "--string", "abcdef"}, "would end at 1001"},
    {{"write", "0", "--string"}, "--string needs a TEXT after it"},
    {{"write", "0", "--string", "a", "b"}, "--string takes one TEXT"},
    {{"write", "0", "--string", ""}, "not empty"},
    {{"write", "0", "41", "--string", "x"}, kNotByte},
    {{"fill"}, "fill takes one BYTE"},
    {{"fill", "1", "2"}, "fill takes one BYTE"},
    {{"fill", "41", "42"}, "fill takes one BYTE"},
    {{"fill", "100"}, kTooBig},
    {{"fill", ""}, kNotByte},
    {{"fill", "-1"}, kNotByte},
};

}  // namespace gmem::tool_test
