// The text of the report shown when the library cannot be set up at load.
#pragma once

#include <cstddef>
#include <cstdint>

namespace gmem {

inline constexpr const char kFailureReportTitle[] = "Application Error";

// Room for the report with any module file name a file system allows.
inline constexpr std::size_t kFailureReportCapacity = 512;

// "Exception <class> in module <file> at <offset>.\r\n<message>[.]\r\n":
// the module's file name without its directory, the raise address as eight
// upper-case hex digits of offset from the module's base, and a full stop
// added to a message that is not empty and lacks one. Written into `text`
// (cut short, still terminated, if it does not fit): the report is made
// when memory may be short, so it does not allocate.
void FormatFailureReport(char (&text)[kFailureReportCapacity], const char* class_name,
                         const char* module_path, std::uintptr_t raise_offset, const char* message);

// The part of `path` after its last directory separator ('\\' or '/').
const char* ModuleFileName(const char* path);

}  // namespace gmem
