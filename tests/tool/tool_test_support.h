// Running the gmem tool from the tests, and reading back what it printed.
#pragma once

#include <string>
#include <vector>

#include <gmem.h>

#include "child_process.h"

namespace gmem::tool_test {

// A fresh block's bytes.
inline const std::string kZeros(GMEM_BLOCK_SIZE, '\0');

// The gmem program built beside the tests.
std::string Tool();

// Runs `program` with `args` to its end; line ends as on POSIX.
support::ProgramResult Run(const std::string& program, const std::vector<std::string>& args);

// Runs the gmem built beside the tests.
support::ProgramResult Gmem(const std::vector<std::string>& args);

// `text` cut at its newlines (a last newline ends the last line).
std::vector<std::string> Lines(const std::string& text);

// The bytes that xxd-style `rows` show, the first at offset 0. False when a
// row has another shape or offset, or its characters disagree with its hex.
bool ReadDump(const std::vector<std::string>& rows, std::string& bytes);

// `bytes` with `text` put at `offset`.
std::string BlockWith(std::string bytes, std::size_t offset, const std::string& text);

}  // namespace gmem::tool_test
