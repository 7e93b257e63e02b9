#include "observer.h"

#include <aclapi.h>
#include <sddl.h>
#include <winternl.h>

#include <gmem.h>

#include "section_view.h"

namespace gmem::observer {
namespace {

// ObjectBasicInformation (0) and SectionBasicInformation (0), as ntdll
// fills them; neither is in the MinGW headers in full.
struct ObjectBasics {
    ULONG Attributes;
    ACCESS_MASK GrantedAccess;
    ULONG HandleCount;
    ULONG PointerCount;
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

std::string AccountName(PSID sid) {
    char name[256], domain[256];
    DWORD name_length = sizeof name, domain_length = sizeof domain;
    SID_NAME_USE use;
    std::string text;
    if (LookupAccountSidA(nullptr, sid, name, &name_length, domain, &domain_length, &use)) {
        text = domain_length > 0 ? std::string(domain) + "\\" + name : std::string(name);
    }
    LPSTR sid_text = nullptr;
    if (ConvertSidToStringSidA(sid, &sid_text)) {
        text += text.empty() ? sid_text : std::string(" (") + sid_text + ")";
        LocalFree(sid_text);
    }
    return text;
}

// The owner and the access list, as Windows gives them.
void ReadSecurity(HANDLE section, Inspection& inspection) {
    PSID owner = nullptr;
    PACL dacl = nullptr;
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    const DWORD error = GetSecurityInfo(section, SE_KERNEL_OBJECT, OWNER_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION,
                                        &owner, nullptr, &dacl, nullptr, &descriptor);
    if (error != ERROR_SUCCESS) {
        inspection.security_error = ErrorText(error);
        return;
    }
    if (owner != nullptr) inspection.owner = AccountName(owner);
    LPSTR sddl = nullptr;
    if (dacl != nullptr &&
        ConvertSecurityDescriptorToStringSecurityDescriptorA(descriptor, SDDL_REVISION_1, DACL_SECURITY_INFORMATION,
                                                             &sddl, nullptr)) {
        inspection.access = sddl;
        LocalFree(sddl);
    }
    LocalFree(descriptor);
}

std::string RefusalText(const SectionRefusal& refusal) {
    char line[kCauseCapacity];
    FormatSectionRefusal(refusal, kSectionName, line);
    return line;
}

// The section opened as the library opens it, for reading and writing;
// READ_CONTROL besides, for the owner, when this user has it.
HANDLE OpenSection(DWORD& error) {
    constexpr DWORD kAsTheLibrary = FILE_MAP_READ | FILE_MAP_WRITE | SECTION_QUERY;
    HANDLE section = OpenFileMappingA(kAsTheLibrary | READ_CONTROL, FALSE, kSectionName);
    if (section == nullptr && GetLastError() == ERROR_ACCESS_DENIED) {
        section = OpenFileMappingA(kAsTheLibrary, FALSE, kSectionName);
    }
    error = section == nullptr ? GetLastError() : 0;
    return section;
}

}  // namespace

std::string ErrorText(DWORD error) {
    char text[512] = "";
    const DWORD length = FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
                                        error, 0, text, sizeof text, nullptr);
    std::string message(text, length);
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

Inspection Inspect() {
    Inspection inspection;
    DWORD error = 0;
    HANDLE section = OpenSection(error);
    if (section == nullptr && error == ERROR_ACCESS_DENIED) {
        // The library's CreateFileMappingA asks for the same access, and fails so.
        inspection.refusal = RefusalText({"CreateFileMappingA", error});
        section = OpenFileMappingA(FILE_MAP_READ | SECTION_QUERY, FALSE, kSectionName);
        if (section == nullptr) error = GetLastError();
    }
    if (section == nullptr) {
        // Another kind of object at the name, say: the library fails on it too.
        inspection.state = error == ERROR_FILE_NOT_FOUND ? Inspection::State::kAbsent : Inspection::State::kUnopenable;
        inspection.open_error = error;
        return inspection;
    }
    inspection.state = Inspection::State::kSection;
    inspection.size = SectionSize(section);
    ReadSecurity(section, inspection);
    // The observer's own handle is one of them.
    const long handles = HandleCount(section);
    inspection.handles = handles > 0 ? handles - 1 : -1;
    if (inspection.refusal.empty()) {
        SectionRefusal refusal;
        void* view = MapSectionView(section, GMEM_BLOCK_SIZE, refusal);
        if (view != nullptr) UnmapViewOfFile(view);
        else inspection.refusal = RefusalText(refusal);
    }
    CloseHandle(section);
    return inspection;
}

}  // namespace gmem::observer
