/*
 * Builds the help texts from one table, so that the whole manual and the help of a single command
 * share their wording. UsageText joins the synopses and the entries in table order and sets them,
 * indented, between fixed sections; CommandHelp looks one row up and lays out the same two texts
 * behind "usage: ". IsCommand checks names against the same table, so a row added there is at once
 * a known name and shows up in both texts. Nothing here prints; the texts are returned.
 */
#include "command_line.h"

namespace gmem::tool {
namespace {

// A command's lines in SYNOPSIS and its entries in COMMANDS (each a term,
// then its text indented by 8, or from column 8 of the term's line when
// the term is short), both without the section's indent.
struct CommandDoc {
    const char* name;
    // One line for each form of the command, each ended by a newline: CommandHelp starts the next
    // line's padding there.
    const char* synopsis;
    const char* entries;
};

constexpr const char* kIndent = "    ";

// The order here is the order under both SYNOPSIS and COMMANDS. Each text must end with a newline,
// since UsageText appends the next one straight after it. A row can have several forms, as write
// does.
const CommandDoc kCommands[] = {
    {"dump", "gmem dump\n",
     R"(dump    Prints the 1000 bytes as xxd does: 16 a row, each row the offset
        in hex, the bytes in hex and the bytes as ASCII ('.' for any
        byte that is not printable). On Linux, a block whose holders all
        ended without unloading is shown as they left it, with a note
        that it has no live holder: the next loader starts from zeros.
)"},
    {"watch", "gmem watch\n",
     R"(watch   Shows the block until Ctrl-C, looking at it 50 times a second
        (nothing announces a change, so changes less than 20 ms apart
        can show as one). On a terminal or Windows console the dump is
        redrawn in place and the bytes of the latest change stay
        highlighted until the next one (not with NO_COLOR set); a window
        too short shows the first rows. Otherwise, and with TERM=dumb,
        watch prints a dump at once and a new one, after an empty line,
        each time it sees the bytes change, and a line on standard error
        when the block goes, comes back or loses its last live holder.
)"},
    {"status", "gmem status\n",
     R"(status  Whether the block exists, where, its size, owner and mode, and
        who holds it. Linux: the holders' locks on the object, and each
        process of this user that holds, opens or maps it (fuser -v
        /dev/shm/Gmem-UID lists every process that uses the file).
        Windows: the handles open on the section; Windows does not say
        whose. Exits with 0 when there is a block the library would use,
        1 when there is none, 3 when what is there is a block the
        library would refuse (the report says why).
)"},
    {"hold", "gmem hold\n",
     R"(hold    Holds the block until Ctrl-C (a new block of zeros when no one
        held it), so that write and fill have a block to change before
        the programs that use it start.
)"},
    {"write", "gmem write OFFSET BYTE...\ngmem write OFFSET --string TEXT\n",
     R"(write OFFSET BYTE...
        Writes the BYTEs from OFFSET on.

write OFFSET --string TEXT
        Writes the bytes of TEXT from OFFSET on, with no zero after
        them. Linux: the argument's bytes as given (UTF-8 in a UTF-8
        locale). Windows: TEXT in the ANSI code page (1252 in Western
        locales), one byte a character there; a character the code page
        cannot hold is refused (status 2), never written as '?'.
)"},
    {"fill", "gmem fill BYTE\n",
     R"(fill BYTE
        Sets all 1000 bytes to BYTE.
)"},
};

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

const CommandDoc* FindCommand(const std::string& name) {
    for (const CommandDoc& doc : kCommands) {
        if (name == doc.name) return &doc;
    }
    return nullptr;
}

}  // namespace

std::string UsageText() {
    std::string synopsis, commands;
    for (const CommandDoc& doc : kCommands) {
        synopsis += doc.synopsis;
        // An empty line goes between entries; commands is still empty at the first, which gets
        // none.
        commands += (commands.empty() ? "" : "\n") + std::string(doc.entries);
    }
    // help and the two options have no row in the table, so their synopsis is added here and the
    // entry for help stands in the fixed text below.
    synopsis += "gmem help [COMMAND]\ngmem --help | --version\n";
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
    help [COMMAND]
            This text, or what it says of COMMAND, as gmem COMMAND --help
            does.

EXIT STATUS
    0  Success. Ctrl-C is how watch and hold end, and they end with 0.
       status: a block the library would use.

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
)";
}

std::string CommandHelp(const std::string& command) {
    const CommandDoc* doc = FindCommand(command);
    if (doc == nullptr) return "";
    std::string usage;
    // The prefix is held back until another character comes, so the newline after the last
    // synopsis line leaves no stray padding. For write the first line gets "usage: " and the
    // second seven spaces, the same width, which puts both "gmem" in one column.
    std::string prefix = "usage: ";
    for (char c : std::string(doc->synopsis)) {
        if (!prefix.empty()) {
            usage += prefix;
            prefix.clear();
        }
        usage += c;
        if (c == '\n') prefix = "       ";
    }
    return usage + "\n" + Indented(doc->entries, kIndent) +
           "\nExit status: 0 success, 1 no block (or it cannot be used), 2 usage error" +
           (command == "status" ? ", 3 a block the library would refuse" : "") + "; gmem --help says more.\n";
}

// False for "help", which is not in the table: a caller has to handle that name by itself.
bool IsCommand(const std::string& name) { return FindCommand(name) != nullptr; }

// GMEM_VERSION has to be a string literal, since it is joined to its neighbours at compile time.
std::string VersionText() { return "gmem " GMEM_VERSION "\n"; }

}  // namespace gmem::tool
