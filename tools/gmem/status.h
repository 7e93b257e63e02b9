// `gmem status`: what the system tells about the block, without holding it.
#pragma once

#include <string>

namespace gmem::tool {

// What is at the block's name, as the library would take it.
enum class BlockVerdict {
    kNone,     // nothing: the next loader makes a block
    kUsable,   // a block the library would use (held or not)
    kRefused,  // something the library would refuse; the report says why
};

// The report, for standard output, and the verdict on what it found.
std::string StatusReport(BlockVerdict& verdict);

}  // namespace gmem::tool
