// A copy of a file in a directory of its own under the temporary directory,
// removed again with everything above it that the copy made. The
// directory's path can be made longer than MAX_PATH, as a deep install
// tree's is.
#pragma once

#include <string>
#include <vector>

namespace gmem::testing {

class TemporaryCopy {
public:
    // Copies `source` as `name` into a new directory whose path has at least
    // `min_directory_length` characters. Check Made().
    TemporaryCopy(const std::wstring& source, const std::wstring& name, std::size_t min_directory_length = 0);
    ~TemporaryCopy();
    TemporaryCopy(const TemporaryCopy&) = delete;
    TemporaryCopy& operator=(const TemporaryCopy&) = delete;

    bool Made() const { return made_; }
    // The copy's path with the "\\?\" prefix, which any length of path
    // needs on Windows.
    const std::wstring& Path() const { return path_; }
    // The same in the ANSI code page, without the prefix, for a command line.
    std::string AnsiPath() const;

private:
    std::vector<std::wstring> directories_;  // made by this copy, outermost first
    std::wstring path_;
    bool made_ = false;
};

// `text` converted from the ANSI code page, and to it.
std::wstring Widen(const std::string& text);
std::string Narrow(const std::wstring& text);

}  // namespace gmem::testing
