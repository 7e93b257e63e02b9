#include "failure_report.h"

#include <cinttypes>
#include <cstdio>
#include <cstring>

namespace gmem {

const char* ModuleFileName(const char* path) {
    const char* name = path;
    for (const char* p = path; *p != '\0'; ++p) {
        if (*p == '\\' || *p == '/') name = p + 1;
    }
    return name;
}

void FormatFailureReport(char (&text)[kFailureReportCapacity], const char* class_name,
                         const char* module_path, std::uintptr_t raise_offset, const char* message) {
    const std::size_t length = std::strlen(message);
    const char* full_stop = (length > 0 && message[length - 1] != '.') ? "." : "";
    std::snprintf(text, sizeof text, "Exception %s in module %s at %08" PRIXPTR ".\r\n%s%s\r\n",
                  class_name, ModuleFileName(module_path), raise_offset, message, full_stop);
}

}  // namespace gmem
