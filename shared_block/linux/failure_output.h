// The load-failure report on a system without message boxes: standard
// error, which is where a program's user looks when it will not start.
#pragma once

namespace gmem {

// Writes the title on a line of its own, then the text with its "\r\n" line
// ends as "\n" and its Windows Cyrillic (CP1251) bytes shown as UTF-8, as
// an ANSI message box would show them through the code page, then
// `cause_line` (ASCII) on a line of its own unless it is empty. Opens no
// descriptor and allocates nothing, so the report comes out right in a
// process that has run out of either.
void WriteFailureReport(const char* title, const char* text, const char* cause_line) noexcept;

}  // namespace gmem
