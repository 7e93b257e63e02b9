#include "failure_report.h"

#include "text_writer.h"

namespace gmem {

// Returns a pointer into `path`, not a copy: "/a/b.so" gives "b.so", and a path without a
// separator comes back whole.
const char* ModuleFileName(const char* path) {
    const char* name = path;
    for (const char* p = path; *p != '\0'; ++p) {
        if (*p == '\\' || *p == '/') name = p + 1;
    }
    return name;
}

void FormatFailureReport(char (&text)[kFailureReportCapacity], const char* class_name,
                         const char* module_path, std::uintptr_t raise_offset, const char* message) {
    const std::size_t length = TextLength(message);
    const bool add_full_stop = length > 0 && message[length - 1] != '.';
    TextWriter out(text);
    out.Put("Exception ").Put(class_name).Put(" in module ").Put(ModuleFileName(module_path)).Put(" at ");
    out.PutHex(raise_offset, 8).Put(".\r\n").Put(message);
    if (add_full_stop) out.Put('.');
    out.Put("\r\n");
}

}  // namespace gmem
