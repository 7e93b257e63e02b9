/*
 * Turns Windows error numbers into text and asks ntdll for an object's handle count and a
 * section's size. The ntdll functions are looked up by name at run time, and both queries give -1
 * when the function is not found or the call fails, so callers must test for that before using the
 * number.
 */
#include "win32/section.h"

#include <winternl.h>

namespace gmem::tool {
namespace {

// ObjectBasicInformation (0) and SectionBasicInformation (0), as ntdll
// fills them; neither is in the MinGW headers in full.
struct ObjectBasics {
    ULONG Attributes;
    ACCESS_MASK GrantedAccess;
    ULONG HandleCount;
    ULONG PointerCount;
    // Not read here, but it counts towards the size passed to the query.
    ULONG Reserved[10];
};
struct SectionBasics {
    PVOID BaseAddress;
    ULONG Attributes;
    LARGE_INTEGER Size;
};

using QueryObject = LONG(NTAPI*)(HANDLE, int, PVOID, ULONG, PULONG);
using QuerySection = LONG(NTAPI*)(HANDLE, int, PVOID, SIZE_T, PSIZE_T);

template <typename Function>
Function NtdllFunction(const char* name) {
    const HMODULE ntdll = GetModuleHandleA("ntdll.dll");
    if (ntdll == nullptr) return nullptr;
    // GetProcAddress returns a FARPROC; through void (*)(void) to say the cast is meant.
    return reinterpret_cast<Function>(reinterpret_cast<void (*)(void)>(GetProcAddress(ntdll, name)));
}

}  // namespace

std::string ErrorText(DWORD error) {
    char text[512] = "";
    const DWORD length = FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
                                        error, 0, text, sizeof text, nullptr);
    std::string message(text, length);
    // System messages end in a full stop and a line break, which would split the sentence: "Access
    // is denied.\r\n" becomes "Access is denied (error 5)".
    while (!message.empty() && (message.back() == '\n' || message.back() == '\r' || message.back() == ' ' ||
                                message.back() == '.')) {
        message.pop_back();
    }
    if (message.empty()) message = "Windows error";
    return message + " (error " + std::to_string(error) + ")";
}

long HandleCount(HANDLE handle) {
    const auto query = NtdllFunction<QueryObject>("NtQueryObject");
    ObjectBasics basics = {};
    ULONG length = 0;
    // The result is an NTSTATUS, where a negative value is a warning or an error.
    if (query == nullptr || query(handle, 0, &basics, sizeof basics, &length) < 0) return -1;
    return static_cast<long>(basics.HandleCount);
}

long long SectionSize(HANDLE handle) {
    const auto query = NtdllFunction<QuerySection>("NtQuerySection");
    SectionBasics basics = {};
    SIZE_T length = 0;
    if (query == nullptr || query(handle, 0, &basics, sizeof basics, &length) < 0) return -1;
    return basics.Size.QuadPart;
}

}  // namespace gmem::tool
