// The bytes `write --string TEXT` puts in the block.
#pragma once

#include <string>
#include <vector>

namespace gmem::tool {

// `argv[index]` of `argc` arguments, whose text as the C run-time gave it is `narrow`, as
// bytes:
//   POSIX: the argument's bytes as they are (UTF-8 in a UTF-8 locale).
//   Windows: the text in the ANSI code page (GetACP); false, with `error`,
//   when the code page cannot hold one of its characters, rather than
//   writing "?" for it.
bool TextArgumentBytes(int index, int argc, const std::string& narrow, std::vector<unsigned char>& bytes,
                       std::string& error);

}  // namespace gmem::tool
