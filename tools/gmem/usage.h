// What `gmem --help`, `gmem help COMMAND` and `gmem --version` print.
#pragma once

#include <string>

namespace gmem::tool {

// The whole usage, laid out as a man page (packaging/tool_docs.cmake makes
// gmem.1 from it).
std::string UsageText();

// One command's synopsis and entry; "" for a name that is no command.
std::string CommandHelp(const std::string& command);

// True for the name of a command: dump, watch, ...
bool IsCommand(const std::string& name);

std::string VersionText();

}  // namespace gmem::tool
