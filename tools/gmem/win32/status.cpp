/*
 * Builds the status report, line by line, from one handle to the section: its size, owner, access
 * list and handle count. The verdict comes from whether the section opens and how large it is. A
 * failed open ends the report early; after that, a detail Windows does not give is put into words
 * on its own line and the report goes on. No view is mapped, so the block's bytes are not read,
 * and the handle is closed before the report is returned.
 */
#include <windows.h>

#include <aclapi.h>
#include <sddl.h>

#include <gmem.h>

#include "status.h"
#include "win32/section.h"

namespace gmem::tool {
namespace {

// Values line up at column 10: "size:" is padded with five spaces. A label too long for that, such
// as "processes:" with its 10 characters, still gets one space.
std::string Line(const std::string& label, const std::string& value) {
    std::string line = label + ":";
    line.resize(line.size() + 1 > 10 ? line.size() + 1 : 10, ' ');
    return line + value + "\n";
}

// Gives "DOMAIN\name (SID)", the SID alone when no account is found for it, or "" when neither can
// be had.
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
void AddSecurity(HANDLE section, std::string& report) {
    // owner and dacl point into descriptor, so it is freed only after both have been used.
    PSID owner = nullptr;
    PACL dacl = nullptr;
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    const DWORD error = GetSecurityInfo(section, SE_KERNEL_OBJECT, OWNER_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION,
                                        &owner, nullptr, &dacl, nullptr, &descriptor);
    if (error != ERROR_SUCCESS) {
        report += Line("owner", "not known: " + ErrorText(error));
        return;
    }
    const std::string owner_text = owner != nullptr ? AccountName(owner) : "";
    report += Line("owner", owner_text.empty() ? "none given by Windows" : owner_text);
    LPSTR sddl = nullptr;
    std::string access;
    if (dacl != nullptr &&
        ConvertSecurityDescriptorToStringSecurityDescriptorA(descriptor, SDDL_REVISION_1, DACL_SECURITY_INFORMATION,
                                                             &sddl, nullptr)) {
        access = sddl;
        LocalFree(sddl);
    }
    report += Line("access", access.empty() ? "no access list given by Windows" : access + " (SDDL)");
    LocalFree(descriptor);
}

}  // namespace

std::string StatusReport(BlockVerdict& verdict) {
    std::string report = Line("block", std::string("the section ") + kSectionName +
                                           ", in the login session's namespace (Local\\" + kSectionName + ")");
    HANDLE section = OpenFileMappingA(FILE_MAP_READ | SECTION_QUERY | READ_CONTROL, FALSE, kSectionName);
    // READ_CONTROL is needed only for the owner and access list. Where it is denied, the second
    // try still gets the size and handle count, and AddSecurity reports what it could not read. If
    // this try fails too, its error is the one reported below.
    if (section == nullptr && GetLastError() == ERROR_ACCESS_DENIED) {
        section = OpenFileMappingA(FILE_MAP_READ | SECTION_QUERY, FALSE, kSectionName);
    }
    if (section == nullptr) {
        const DWORD error = GetLastError();
        // Another kind of object at the name, say: the library fails on it too.
        const bool absent = error == ERROR_FILE_NOT_FOUND;
        verdict = absent ? BlockVerdict::kNone : BlockVerdict::kRefused;
        return report + Line("state", absent ? "none: no process holds the block (the next loader makes it)"
                                             : "cannot be opened: " + ErrorText(error));
    }
    const long long size = SectionSize(section);
    // No view of the block's 1000 bytes fits in a smaller section.
    verdict = size >= 0 && size < GMEM_BLOCK_SIZE ? BlockVerdict::kRefused : BlockVerdict::kUsable;
    if (verdict == BlockVerdict::kRefused) report += Line("problem", "the library will not use it: smaller than the block");
    // Windows may give the size in whole pages.
    std::string size_text = size >= 0 ? std::to_string(size) + " bytes" : "not known";
    // A size of 4096, one page, gets this note; exactly 1000 does not.
    if (size > GMEM_BLOCK_SIZE) size_text += " (as Windows reports it; the block is the first 1000)";
    report += Line("size", size_text);
    AddSecurity(section, report);
    // gmem's own handle is one of them.
    const long handles = HandleCount(section);
    // The count must be taken while section is open, since one handle is subtracted for it: 3 is
    // reported as 2. Zero or -1 cannot be a real count here and gives "not known".
    report += Line("handles", handles > 0 ? std::to_string(handles - 1) +
                                                " open besides gmem's (each holder has one, and so does a"
                                                " program that opened the section itself)"
                                          : "not known");
    report += Line("processes", "Windows does not say which; Sysinternals handle.exe (handle -a Gmem) lists them");
    CloseHandle(section);
    return report;
}

}  // namespace gmem::tool
