// What `gmem --help` and `gmem --version` print.
#pragma once

#include <string>

namespace gmem::tool {

std::string UsageText();
std::string VersionText();

}  // namespace gmem::tool
