// The block as text, the way xxd shows bytes: 16 a row, each row an offset,
// the bytes in hex in groups of two and the bytes as ASCII.
//
//   00000060: 0000 0000 4865 6c6c 6f20 6672 6f6d 2042  ....Hello from B
#pragma once

#include <cstddef>
#include <string>

namespace gmem::tool {

constexpr std::size_t kBytesPerRow = 16;

// What goes around a marked byte's two hex digits and its character.
struct Marking {
    std::string begin;
    std::string end;
};

// Number of rows `size` bytes take.
constexpr std::size_t RowCount(std::size_t size) { return (size + kBytesPerRow - 1) / kBytesPerRow; }

// The row of up to 16 `bytes` that starts at `offset`, without a newline.
// A short row is padded so that its characters line up with full rows'.
// `marked`, when given, flags the bytes (one flag each) to wrap in `marking`.
std::string FormatRow(const unsigned char* bytes, std::size_t count, std::size_t offset,
                      const bool* marked = nullptr, const Marking& marking = {});

// All the rows of `size` bytes, each ending in a newline.
std::string FormatDump(const unsigned char* bytes, std::size_t size);

}  // namespace gmem::tool
