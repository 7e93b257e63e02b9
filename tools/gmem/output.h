// Standard output, written through at once.
#pragma once

#include <cstdio>
#include <string>

namespace gmem::tool {

// Writes and flushes `text`; false when the output cannot take it.
inline bool PutOut(const std::string& text) {
    return std::fwrite(text.data(), 1, text.size(), stdout) == text.size() && std::fflush(stdout) == 0;
}

}  // namespace gmem::tool
