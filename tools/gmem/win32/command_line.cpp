#include <windows.h>

#include <shellapi.h>

#include "command_line.h"

namespace gmem::tool {
namespace {

// The code page's bytes for `text`; false when a character has none.
// WC_NO_BEST_FIT_CHARS: no look-alike stands in for a missing character
// either ("é" for "ė"). UTF-8 as the ANSI code page holds every character.
bool InCodePage(UINT code_page, const std::wstring& text, std::string& bytes) {
    const bool utf8 = code_page == CP_UTF8;
    const DWORD flags = utf8 ? WC_ERR_INVALID_CHARS : WC_NO_BEST_FIT_CHARS;
    BOOL used_default = FALSE;
    BOOL* used = utf8 ? nullptr : &used_default;
    const int length = static_cast<int>(text.size());
    const int size = WideCharToMultiByte(code_page, flags, text.data(), length, nullptr, 0, nullptr, used);
    if (size <= 0 || used_default) return false;
    bytes.assign(static_cast<std::size_t>(size), '\0');
    WideCharToMultiByte(code_page, flags, text.data(), length, bytes.data(), size, nullptr, used);
    return !used_default;
}

}  // namespace

bool TextArgumentBytes(int index, int argc, const std::string&, std::vector<unsigned char>& bytes,
                       std::string& error) {
    const UINT code_page = GetACP();
    // The C run-time's argv has already been through the code page, with "?"
    // for what it cannot hold: read the argument again from the UTF-16
    // command line.
    int count = 0;
    LPWSTR* arguments = CommandLineToArgvW(GetCommandLineW(), &count);
    std::wstring text;
    if (arguments != nullptr && index < count) text = arguments[index];
    if (arguments != nullptr) LocalFree(arguments);

    // Both parses of the command line must agree on the arguments.
    if (count != argc || text.empty()) {
        error = "cannot read the TEXT of --string from the command line";
        return false;
    }
    std::string converted;
    if (!InCodePage(code_page, text, converted)) {
        error = "the TEXT has characters that the ANSI code page (" + std::to_string(code_page) +
                ") cannot hold: give those bytes in hex instead";
        return false;
    }
    bytes.assign(converted.begin(), converted.end());
    return true;
}

}  // namespace gmem::tool
