// The gmem command line: what the user asked for, checked in full before
// anything touches the block.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace gmem::tool {

enum class Action { kHelp, kVersion, kDump, kWatch, kStatus, kHold, kWrite, kFill };

struct Command {
    Action action = Action::kHelp;
    std::size_t offset = 0;            // write: where the bytes go
    std::vector<unsigned char> bytes;  // write: the bytes; fill: the one byte
    int text_argument = -1;            // write --string: which argument TEXT is (0: the first)
    std::string topic;                 // help: the command asked about; "" for the whole usage
};

struct ParsedCommand {
    bool ok = false;
    Command command;
    std::string error;  // when not ok: one line, without the program's name
};

// `args` are the arguments after the program's name. A write is ok only
// when every byte falls inside the block.
ParsedCommand ParseCommandLine(const std::vector<std::string>& args);

// Why `count` bytes at `offset` do not fit in the block; "" when they do.
std::string FitError(std::size_t offset, std::size_t count);

// OFFSET: decimal, or hex after "0x"; 0 to GMEM_BLOCK_SIZE - 1.
bool ParseOffset(const std::string& text, std::size_t& offset, std::string& error);

// BYTE: one or two hex digits, "0x" allowed in front.
bool ParseByte(const std::string& text, unsigned char& byte, std::string& error);

// The bytes `write --string TEXT` puts in the block: `argv[index]` of
// `argc` arguments, whose text as the C run-time gave it is `narrow`:
//   Linux: the argument's bytes as they are (UTF-8 in a UTF-8 locale).
//   Windows (win32/command_line.cpp): the text in the ANSI code page
//   (GetACP); false, with `error`, when the code page cannot hold one of
//   its characters, rather than writing "?" for it.
bool TextArgumentBytes(int index, int argc, const std::string& narrow, std::vector<unsigned char>& bytes,
                       std::string& error);

// What `gmem --help`, `gmem help COMMAND` and `gmem --version` print
// (usage.cpp).

// The whole usage, laid out as a man page (packaging/tool_docs.cmake makes
// gmem.1 from it).
std::string UsageText();

// One command's synopsis and entry; "" for a name that is no command.
std::string CommandHelp(const std::string& command);

// True for the name of a command: dump, watch, ...
bool IsCommand(const std::string& name);

std::string VersionText();

}  // namespace gmem::tool
