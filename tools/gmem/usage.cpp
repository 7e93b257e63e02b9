#include "usage.h"

namespace gmem::tool {

std::string UsageText() {
    return R"(NAME
    gmem - show and change the shared gmem block

SYNOPSIS
    gmem dump
    gmem watch
    gmem write OFFSET BYTE...
    gmem write OFFSET --string TEXT
    gmem fill BYTE
    gmem --help | --version

DESCRIPTION
    gmem loads the gmem library as any program sharing the block does, so
    the block lives at least while gmem runs. It has 1000 bytes, at offsets
    0 to 999. When no other process holds it, gmem gets a fresh block of
    zeros, and that block goes when gmem ends.

    OFFSET is decimal, or hex after 0x. A BYTE is hex, 00 to ff (0x in
    front is allowed). A command that is malformed or would reach outside
    the block is refused as a whole: the block is not touched.

COMMANDS
    dump   Prints the 1000 bytes as xxd does: 16 a row, each row the offset
           in hex, the bytes in hex and the bytes as ASCII ('.' for any
           byte that is not printable).

    watch  Shows the block until Ctrl-C. On a terminal the dump is redrawn
           in place five times a second and the bytes of the latest change
           stay highlighted until the next one; a terminal too short shows
           the first rows. Otherwise watch prints a dump at once and a new
           one, after an empty line, each time the block changes.

    write OFFSET BYTE...
           Writes the BYTEs from OFFSET on.

    write OFFSET --string TEXT
           Writes the characters of TEXT from OFFSET on, with no zero
           after them.

    fill BYTE
           Sets all 1000 bytes to BYTE.

EXIT STATUS
    0  Success. Ctrl-C is how watch ends, and it ends with 0.
    1  The block could not be opened (the library was not found, or could
       not set the block up), or the output could not be written.
    2  Usage error: an unknown command, a malformed offset or byte, or
       bytes outside the block.
)";
}

std::string VersionText() { return "gmem " GMEM_VERSION "\n"; }

}  // namespace gmem::tool
