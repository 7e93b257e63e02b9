#include "command_line.h"

namespace gmem::tool {
namespace {

constexpr const char* kIndent = "    ";

// `text` with `indent` before each line that is not empty.
std::string Indented(const std::string& text, const std::string& indent) {
    // The indent waits for a line's first character, so an empty line gets no trailing spaces and
    // the newline that ends the text is followed by nothing: with an indent of two, "a\n\nb\n"
    // becomes "  a\n\n  b\n".
    std::string result;
    bool line_start = true;
    for (char c : text) {
        if (line_start && c != '\n') result += indent;
        result += c;
        line_start = c == '\n';
    }
    return result;
}

}  // namespace

std::string UsageText() {
    std::string synopsis, commands;
    for (const CommandRow& row : Commands()) {
        synopsis += row.synopsis;
        commands += (commands.empty() ? "" : "\n") + std::string(row.entries);
    }
    synopsis += "gmem --help [COMMAND] | --version\n";
    return R"(NAME
    gmem - show and change the shared gmem block

SYNOPSIS
)" + Indented(synopsis, kIndent) +
           R"(
DESCRIPTION
    The block has 1000 bytes, at offsets 0 to 999, and lives while some
    process holds it (has the gmem library loaded). dump, watch and status
    only look: they open the block for reading, never create, reset or
    remove it, and do not count as a holder. write and fill load the library
    as any holder does, and change the block only when another process
    holds it too, since the block goes with its last holder. hold keeps it.

    OFFSET is decimal, or hex after 0x. A BYTE is hex, 00 to ff (0x in
    front is allowed). A command that is malformed or would reach outside
    the block is refused as a whole: the block is not touched.

COMMANDS
)" + Indented(commands, kIndent) +
           R"(
EXIT STATUS
    0  Success. Ctrl-C is how watch and hold end, and they end with 0.
       status: a block the library would use. hold -- COMMAND ends with
       COMMAND's exit status instead.

    1  No block to show, or none that another process holds for write and
       fill; the library was not found or could not set the block up; or
       the output could not be written.

    2  Usage error: an unknown command, a malformed offset or byte, bytes
       outside the block, or a TEXT the code page cannot hold.

    3  status: a block is there that the library would refuse.

ENVIRONMENT
    NO_COLOR
            When set, watch highlights nothing.

    TERM    When dumb (on POSIX systems), watch prints dumps one after
            another instead of drawing in place.

FILES
    /dev/shm/Gmem-UID
            Linux: the block, a POSIX shared-memory object of the user
            whose effective uid is UID, mode 0600.

    Local\Gmem
            Windows: the block, a section of the paging file in the login
            session's namespace.

EXAMPLES
    gmem hold -- sh -c 'gmem write 0 --string "config v2" && ./program'
            Holds the block while a shell writes a text into it and runs
            ./program, which finds the text there; ends with the shell's
            status. The form for scripts: the block is held before
            COMMAND starts, and let go when it ends.

    gmem hold -- gmem watch
            Holds the block (a new one of zeros when no one held it) and
            watches it until Ctrl-C, which ends both.

    gmem status; echo $?
            Where the block is, whose, and who holds it: 0 when the
            library would use it, 3 when it would refuse it.

SEE ALSO
    GetBlock(3), fuser(1), xxd(1)
)";
}

std::string CommandHelp(const std::string& command) {
    const CommandRow* row = FindCommand(command);
    if (row == nullptr) return "";
    std::string usage;
    std::string prefix = "usage: ";
    for (char c : std::string(row->synopsis)) {
        if (!prefix.empty()) {
            usage += prefix;
            prefix.clear();
        }
        usage += c;
        if (c == '\n') prefix = "       ";
    }
    return usage + "\n" + Indented(row->entries, kIndent) +
           "\nExit status: 0 success, 1 no block (or it cannot be used), 2 usage error" + row->exit_status +
           "; gmem --help says more.\n";
}

// GMEM_VERSION has to be a string literal, since it is joined to its neighbours at compile time.
std::string VersionText() { return "gmem " GMEM_VERSION "\n"; }

}  // namespace gmem::tool
