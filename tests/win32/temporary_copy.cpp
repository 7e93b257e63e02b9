/*
 * Copies a file into a fresh directory under the temporary one, and converts text to and from the
 * ANSI code page. The constructor records each directory as soon as it exists, so the destructor
 * can remove them even when a later step failed. The stored path carries the long-path prefix,
 * which AnsiPath strips before it converts.
 */
#include "temporary_copy.h"

#include <windows.h>

namespace gmem::testing {
namespace {

const wchar_t kLongPathPrefix[] = L"\\\\?\\";

std::wstring TemporaryDirectory() {
    wchar_t path[MAX_PATH + 1];
    const DWORD length = GetTempPathW(MAX_PATH + 1, path);
    // A result above MAX_PATH is the size the call wanted, not a length written, so it counts as
    // failure.
    return length > 0 && length <= MAX_PATH ? std::wstring(path, length) : std::wstring();
}

}  // namespace

std::wstring Widen(const std::string& text) {
    const int length = MultiByteToWideChar(CP_ACP, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
    std::wstring wide(length > 0 ? length : 0, L'\0');
    if (length > 0) MultiByteToWideChar(CP_ACP, 0, text.data(), static_cast<int>(text.size()), wide.data(), length);
    return wide;
}

std::string Narrow(const std::wstring& text) {
    const int length = WideCharToMultiByte(CP_ACP, 0, text.data(), static_cast<int>(text.size()), nullptr, 0,
                                           nullptr, nullptr);
    std::string narrow(length > 0 ? length : 0, '\0');
    if (length > 0) {
        WideCharToMultiByte(CP_ACP, 0, text.data(), static_cast<int>(text.size()), narrow.data(), length, nullptr,
                            nullptr);
    }
    return narrow;
}

TemporaryCopy::TemporaryCopy(const std::wstring& source, const std::wstring& name,
                             std::size_t min_directory_length) {
    static unsigned copies = 0;
    const std::wstring temporary = TemporaryDirectory();
    if (temporary.empty()) return;
    // The process id and the counter keep copies apart, both between processes and within one.
    std::wstring directory = kLongPathPrefix + temporary + L"gmem-copy-" +
                             std::to_wstring(GetCurrentProcessId()) + L"-" + std::to_wstring(++copies);
    for (;;) {
        if (!CreateDirectoryW(directory.c_str(), nullptr)) return;
        directories_.push_back(directory);
        // The length is compared without the 4-character prefix. Each level adds 101 characters:
        // for a minimum of 300, a first directory of 50 grows to 151, 252 and 353, then the loop
        // ends.
        if (directory.size() - (sizeof kLongPathPrefix / sizeof(wchar_t) - 1) >= min_directory_length) break;
        directory += L"\\" + std::wstring(100, L'd');
    }
    path_ = directory + L"\\" + name;
    made_ = CopyFileW(source.c_str(), path_.c_str(), TRUE) != FALSE;
}

TemporaryCopy::~TemporaryCopy() {
    if (made_) DeleteFileW(path_.c_str());
    // Innermost first, after the file: RemoveDirectoryW removes only empty directories.
    for (auto directory = directories_.rbegin(); directory != directories_.rend(); ++directory) {
        RemoveDirectoryW(directory->c_str());
    }
}

std::string TemporaryCopy::AnsiPath() const {
    return Narrow(path_.substr(sizeof kLongPathPrefix / sizeof(wchar_t) - 1));
}

}  // namespace gmem::testing
