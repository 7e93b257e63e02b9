// The gmem command line: what the user asked for, checked in full before
// anything touches the block.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace gmem::tool {

struct Command {
    // The command's name: "dump", ...; "help" also for --help and -h, and
    // "--version" for that option.
    std::string name;
    int (*run)(const Command&) = nullptr;  // its row's handler
    std::size_t offset = 0;            // write: where the bytes go
    std::vector<unsigned char> bytes;  // write: the bytes; fill: the one byte
    int text_argument = -1;            // write --string: which argument TEXT is (0: the first)
    std::string topic;                 // help: the command asked about; "" for the whole usage
    std::vector<std::string> program;  // hold -- COMMAND [ARG]...: the program to run while holding
};

struct ParsedCommand {
    bool ok = false;
    Command command;
    std::string error;  // when not ok: one line, without the program's name
};

// A command of the tool: one row of Commands() (commands.cpp) gives its
// name, how its arguments are read, what runs it and its usage. The help,
// the man page and the bash completion all come from the rows.
struct CommandRow {
    const char* name;
    // Reads `args`, the command's name first; the row fills in the name
    // and the handler.
    ParsedCommand (*parse)(const std::vector<std::string>& args);
    // Does the command; returns the exit status.
    int (*run)(const Command& command);
    const char* synopsis;  // its SYNOPSIS lines, each "gmem ..."
    // Its entries under COMMANDS: each a term, then its text indented by 8
    // (or from column 8 of the term's line when the term is short).
    const char* entries;
    const char* exit_status;  // what its exit status says besides 0, 1 and 2; "" for nothing more
};

struct CommandTable {
    const CommandRow* rows;
    std::size_t count;
    const CommandRow* begin() const { return rows; }
    const CommandRow* end() const { return rows + count; }
};

CommandTable Commands();

// The row of the command `name`; null when there is none.
const CommandRow* FindCommand(const std::string& name);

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
inline bool IsCommand(const std::string& name) { return FindCommand(name) != nullptr; }

// The rows' parsers (command_line.cpp): a command that takes no arguments;
// help [COMMAND]; hold [-- COMMAND [ARG]...]; write; fill.
ParsedCommand ParseBare(const std::vector<std::string>& args);
ParsedCommand ParseHelp(const std::vector<std::string>& args);
ParsedCommand ParseHold(const std::vector<std::string>& args);
ParsedCommand ParseWrite(const std::vector<std::string>& args);
ParsedCommand ParseFill(const std::vector<std::string>& args);

// The rows' handlers (run.cpp), and --version's.
int RunHelp(const Command& command);
int RunVersion(const Command& command);
int RunDump(const Command& command);
int RunWatch(const Command& command);
int RunStatus(const Command& command);
int RunHold(const Command& command);
int RunChange(const Command& command);  // write and fill

// Runs the command line gmem was given; returns the exit status.
int Run(int argc, char** argv);

std::string VersionText();

}  // namespace gmem::tool
