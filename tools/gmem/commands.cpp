// The tool's commands: one row each (command_line.h says what a row holds).
#include "command_line.h"

namespace gmem::tool {
namespace {

// Ties each command word to the function that parses its arguments, the function that carries it
// out and the texts that describe it. The write and fill rows share RunChange, which compares the
// command's name with "write" and treats any other as a fill, so the word here and the one in
// RunChange must stay the same. The size and exit statuses in the help texts are plain words, not
// built from constants: a change to GMEM_BLOCK_SIZE or to the statuses in run.cpp has to be
// repeated here by hand.
const CommandRow kCommands[] = {
    {"dump", ParseBare, RunDump, "gmem dump\n",
     R"(dump    Prints the 1000 bytes as xxd does: 16 a row, each row the offset
        in hex, the bytes in hex and the bytes as ASCII ('.' for any
        byte that is not printable). On Linux, a block whose holders all
        ended without unloading is shown as they left it, with a note
        that it has no live holder: the next loader starts from zeros.
)",
     ""},
    {"watch", ParseBare, RunWatch, "gmem watch\n",
     R"(watch   Shows the block until Ctrl-C, looking at it 50 times a second
        (nothing announces a change, so changes less than 20 ms apart
        can show as one). On a terminal or Windows console the dump is
        redrawn in place and the bytes of the latest change stay
        highlighted until the next one (not with NO_COLOR set); a window
        too short shows the first rows, one too narrow the start of
        each. Otherwise, and with TERM=dumb, watch prints a dump at once
        and a new one, after an empty line, each time it sees the bytes
        change, and a line on standard error when the block goes, comes
        back or loses its last live holder.
)",
     ""},
    {"status", ParseBare, RunStatus, "gmem status\n",
     R"(status  Whether the block exists, where, its size, owner and mode, and
        who holds it. Linux: the holders' locks on the object, and each
        process of this user that holds, opens or maps it (fuser -v
        /dev/shm/Gmem-UID lists every process that uses the file); with
        no object, the processes of this user that still hold a block
        whose name was removed. Windows: the handles open on the
        section; Windows does not say whose. Exits with 0 when there is
        a block the library would use, 1 when there is none, 3 when what
        is there is a block the library would refuse (the report says
        why, in the library's words).
)",
     ", 3 a block the library would refuse"},
    {"hold", ParseHold, RunHold, "gmem hold\ngmem hold -- COMMAND [ARG]...\n",
     R"(hold    Holds the block until Ctrl-C (a new block of zeros when no one
        held it), so that write and fill have a block to change before
        the programs that use it start. Prints one line, "gmem: holding
        ...", once it holds the block.

hold -- COMMAND [ARG]...
        Holds the block while COMMAND runs, and ends with COMMAND's exit
        status (128 and the signal's number when a signal ended it; 127
        when it cannot be run).
)",
     ", or COMMAND's with hold --"},
    {"write", ParseWrite, RunChange, "gmem write OFFSET BYTE...\ngmem write OFFSET --string TEXT\n",
     R"(write OFFSET BYTE...
        Writes the BYTEs from OFFSET on.

write OFFSET --string TEXT
        Writes the bytes of TEXT from OFFSET on, with no zero after
        them. Linux: the argument's bytes as given (UTF-8 in a UTF-8
        locale). Windows: TEXT in the ANSI code page (1252 in Western
        locales), one byte a character there; a character the code page
        cannot hold is refused (status 2), never written as '?'.
)",
     ""},
    {"fill", ParseFill, RunChange, "gmem fill BYTE\n",
     R"(fill BYTE
        Sets all 1000 bytes to BYTE.
)",
     ""},
    {"help", ParseHelp, RunHelp, "gmem help [COMMAND]\n",
     R"(help [COMMAND]
        This text, or what it says of COMMAND, as gmem COMMAND --help
        and gmem --help COMMAND do.
)",
     ""},
};

}  // namespace

// Gives the start of the table and its number of rows, the array's size divided by one row's (7
// now), so a row added above is counted with no change here. The division needs kCommands to be
// the array itself; on a pointer it would give a wrong count. The array has static storage, so the
// result can be used until the program ends, and it is the way in for other files, since kCommands
// is local to this one.
CommandTable Commands() { return {kCommands, sizeof kCommands / sizeof kCommands[0]}; }

}  // namespace gmem::tool
