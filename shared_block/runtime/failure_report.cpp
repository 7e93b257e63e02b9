#include "failure_report.h"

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

std::string FormatFailureReport(const char* class_name, const char* module_path,
                                std::uintptr_t raise_offset, const char* message) {
    const std::size_t length = std::strlen(message);
    const char* full_stop = (length > 0 && message[length - 1] != '.') ? "." : "";
    char offset[16];
    std::snprintf(offset, sizeof offset, "%08lX", static_cast<unsigned long>(raise_offset));

    std::string text = "Exception ";
    text += class_name;
    text += " in module ";
    text += ModuleFileName(module_path);
    text += " at ";
    text += offset;
    text += ".\r\n";
    text += message;
    text += full_stop;
    text += "\r\n";
    return text;
}

}  // namespace gmem
