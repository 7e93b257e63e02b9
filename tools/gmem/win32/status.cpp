#include <gmem.h>

#include "observer.h"
#include "status.h"

namespace gmem::tool {
namespace {

using gmem::observer::Inspection;
using gmem::observer::kSectionName;

// Values line up at column 10: "size:" is padded with five spaces. A label too long for that, such
// as "processes:" with its 10 characters, still gets one space.
std::string Line(const std::string& label, const std::string& value) {
    std::string line = label + ":";
    line.resize(line.size() + 1 > 10 ? line.size() + 1 : 10, ' ');
    return line + value + "\n";
}

}  // namespace

std::string StatusReport(BlockVerdict& verdict) {
    std::string report = Line("block", std::string("the section ") + kSectionName +
                                           ", in the login session's namespace (Local\\" + kSectionName + ")");
    const Inspection section = gmem::observer::Inspect();
    if (section.state != Inspection::State::kSection) {
        const bool absent = section.state == Inspection::State::kAbsent;
        verdict = absent ? BlockVerdict::kNone : BlockVerdict::kRefused;
        return report + Line("state", absent ? "none: no process holds the block (the next loader makes it)"
                                             : "cannot be opened: " + gmem::observer::ErrorText(section.open_error));
    }
    verdict = section.refusal.empty() ? BlockVerdict::kUsable : BlockVerdict::kRefused;
    if (!section.refusal.empty()) report += Line("problem", "the library will not use it: " + section.refusal);
    // Windows may give the size in whole pages.
    std::string size_text = section.size >= 0 ? std::to_string(section.size) + " bytes" : "not known";
    if (section.size > GMEM_BLOCK_SIZE) size_text += " (as Windows reports it; the block is the first 1000)";
    report += Line("size", size_text);
    if (!section.security_error.empty()) {
        report += Line("owner", "not known: " + section.security_error);
    } else {
        report += Line("owner", section.owner.empty() ? "none given by Windows" : section.owner);
        report += Line("access", section.access.empty() ? "no access list given by Windows" : section.access + " (SDDL)");
    }
    report += Line("handles", section.handles >= 0 ? std::to_string(section.handles) +
                                                         " open besides gmem's (each holder has one, and so does a"
                                                         " program that opened the section itself)"
                                                   : "not known");
    report += Line("processes", "Windows does not say which; Sysinternals handle.exe (handle -a Gmem) lists them");
    return report;
}

}  // namespace gmem::tool
