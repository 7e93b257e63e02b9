/*
 * Turns raw bytes into xxd-style text in memory. FormatDump steps through the buffer one row at a
 * time and passes FormatRow all that remains; FormatRow cuts that count to one row itself, so the
 * last row needs no special case.
 */
#include "hex_format.h"

#include <algorithm>

namespace gmem::tool {
namespace {

constexpr char kHexDigits[] = "0123456789abcdef";

char Shown(unsigned char byte) { return byte >= 0x20 && byte < 0x7f ? static_cast<char>(byte) : '.'; }

void AppendMarked(std::string& text, const std::string& piece, bool mark, const Marking& marking) {
    if (mark) text += marking.begin;
    text += piece;
    if (mark) text += marking.end;
}

}  // namespace

std::string FormatRow(const unsigned char* bytes, std::size_t count, std::size_t offset,
                      const bool* marked, const Marking& marking) {
    count = std::min(count, kBytesPerRow);
    std::string row;
    // Eight hex digits, highest first, so 0x60 gives "00000060". Only the low 32 bits of the
    // offset show.
    for (int shift = 28; shift >= 0; shift -= 4) row += kHexDigits[(offset >> shift) & 0xf];
    row += ':';
    for (std::size_t i = 0; i < kBytesPerRow; ++i) {
        if (i % 2 == 0) row += ' ';
        if (i >= count) {
            // The group space is already added, so without markings the hex part stays 40 columns
            // wide: 32 digits and 8 spaces.
            row += "  ";
            continue;
        }
        const char hex[] = {kHexDigits[bytes[i] >> 4], kHexDigits[bytes[i] & 0xf], '\0'};
        AppendMarked(row, hex, marked != nullptr && marked[i], marking);
    }
    row += "  ";
    for (std::size_t i = 0; i < count; ++i) {
        AppendMarked(row, std::string(1, Shown(bytes[i])), marked != nullptr && marked[i], marking);
    }
    return row;
}

std::string FormatDump(const unsigned char* bytes, std::size_t size) {
    std::string dump;
    for (std::size_t offset = 0; offset < size; offset += kBytesPerRow) {
        dump += FormatRow(bytes + offset, size - offset, offset);
        dump += '\n';
    }
    return dump;
}

}  // namespace gmem::tool
