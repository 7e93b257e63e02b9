// Standard output, written through at once.
#pragma once

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

namespace gmem::tool {

// Why the last PutOut that failed did.
inline int& OutputError() {
    static int error = 0;
    return error;
}

// Writes and flushes `text`; false when the output cannot take it.
inline bool PutOut(const std::string& text) {
    errno = 0;
    const bool ok = std::fwrite(text.data(), 1, text.size(), stdout) == text.size() && std::fflush(stdout) == 0;
    if (!ok) OutputError() = errno != 0 ? errno : EIO;
    return ok;
}

// The message for a failed PutOut, without the program's name.
inline std::string OutputFailure() {
    return std::string("cannot write the output: ") + std::strerror(OutputError() != 0 ? OutputError() : EIO);
}

}  // namespace gmem::tool
