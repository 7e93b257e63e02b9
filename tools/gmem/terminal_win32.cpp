#include <windows.h>

#include <atomic>

#include "terminal.h"

namespace gmem::tool {
namespace {

std::atomic<bool> interrupted{false};
HANDLE console = INVALID_HANDLE_VALUE;
DWORD saved_mode = 0;

// Runs on a thread of its own that the console starts for the event.
BOOL WINAPI OnConsoleEvent(DWORD event) {
    if (event != CTRL_C_EVENT && event != CTRL_BREAK_EVENT) return FALSE;
    interrupted = true;
    return TRUE;
}

}  // namespace

// Standard output is a console when it has a console mode; the console
// reads ANSI sequences only with virtual terminal processing on.
bool StartAnsiTerminal() {
    const HANDLE output = GetStdHandle(STD_OUTPUT_HANDLE);
    DWORD mode = 0;
    if (output == INVALID_HANDLE_VALUE || !GetConsoleMode(output, &mode)) return false;
    const DWORD wanted = mode | ENABLE_PROCESSED_OUTPUT | ENABLE_VIRTUAL_TERMINAL_PROCESSING;
    if (!SetConsoleMode(output, wanted)) return false;
    console = output;
    saved_mode = mode;
    return true;
}

void RestoreTerminal() {
    if (console != INVALID_HANDLE_VALUE) SetConsoleMode(console, saved_mode);
    console = INVALID_HANDLE_VALUE;
}

int TerminalRows() {
    CONSOLE_SCREEN_BUFFER_INFO info;
    if (!GetConsoleScreenBufferInfo(GetStdHandle(STD_OUTPUT_HANDLE), &info)) return 0;
    return info.srWindow.Bottom - info.srWindow.Top + 1;
}

void CatchInterrupt() { SetConsoleCtrlHandler(OnConsoleEvent, TRUE); }

bool Interrupted() { return interrupted; }

}  // namespace gmem::tool
