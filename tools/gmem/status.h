// `gmem status`: what the system tells about the block, without holding it.
#pragma once

#include <string>

namespace gmem::tool {

// The report, for standard output; `exists` says whether there is a block
// (an object or section at the name, held or not, that can be read as one).
std::string StatusReport(bool& exists);

}  // namespace gmem::tool
