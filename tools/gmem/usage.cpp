#include "usage.h"

namespace gmem::tool {

std::string UsageText() {
    return R"(NAME
    gmem - show and change the shared gmem block

SYNOPSIS
    gmem dump
    gmem watch
    gmem status
    gmem hold
    gmem write OFFSET BYTE...
    gmem write OFFSET --string TEXT
    gmem fill BYTE
    gmem --help | --version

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
    dump   Prints the 1000 bytes as xxd does: 16 a row, each row the offset
           in hex, the bytes in hex and the bytes as ASCII ('.' for any
           byte that is not printable). On Linux, a block whose holders all
           ended without unloading is shown as they left it, with a note
           that it has no live holder: the next loader starts from zeros.

    watch  Shows the block until Ctrl-C, looking at it 50 times a second
           (nothing announces a change, so changes less than 20 ms apart
           can show as one). On a terminal or Windows console the dump is
           redrawn in place and the bytes of the latest change stay
           highlighted until the next one; a window too short shows the
           first rows. Otherwise watch prints a dump at once and a new one,
           after an empty line, each time it sees the bytes change, and a
           line on standard error when the block goes, comes back or loses
           its last live holder.

    status Whether the block exists, where, its size, owner and mode, and
           who holds it. Linux: the holders' locks on the object, and each
           process of this user that holds, opens or maps it (fuser -v
           /dev/shm/Gmem-UID lists every process that uses the file).
           Windows: the handles open on the section; Windows does not say
           whose.

    hold   Holds the block until Ctrl-C (a new block of zeros when no one
           held it), so that write and fill have a block to change before
           the programs that use it start.

    write OFFSET BYTE...
           Writes the BYTEs from OFFSET on.

    write OFFSET --string TEXT
           Writes the bytes of TEXT from OFFSET on, with no zero after
           them. Linux: the argument's bytes as given (UTF-8 in a UTF-8
           locale). Windows: TEXT in the ANSI code page (1252 in Western
           locales), one byte a character there; a character the code page
           cannot hold is refused (status 2), never written as '?'.

    fill BYTE
           Sets all 1000 bytes to BYTE.

EXIT STATUS
    0  Success. Ctrl-C is how watch and hold end, and they end with 0.
    1  No block to show, or none that another process holds for write and
       fill; the library was not found or could not set the block up; or
       the output could not be written.
    2  Usage error: an unknown command, a malformed offset or byte, bytes
       outside the block, or a TEXT the code page cannot hold.
)";
}

std::string VersionText() { return "gmem " GMEM_VERSION "\n"; }

}  // namespace gmem::tool
