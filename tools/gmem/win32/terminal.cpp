#include <windows.h>

#include <atomic>

#include "terminal.h"

namespace gmem::tool {
namespace {

std::atomic<bool> interrupted{false};
HANDLE interrupt_event = nullptr;

HANDLE console = INVALID_HANDLE_VALUE;
CONSOLE_CURSOR_INFO saved_cursor = {};
WORD normal = 0;        // the attributes the console had
WORD highlighted = 0;   // the same, foreground and background swapped
SHORT frame_end = 0;    // the row below the last frame

// Runs on a thread of its own that the console starts for the event.
BOOL WINAPI OnConsoleEvent(DWORD event) {
    if (event != CTRL_C_EVENT && event != CTRL_BREAK_EVENT && event != CTRL_CLOSE_EVENT) return FALSE;
    // Set before the event is signalled, so a waiter woken by the event finds the flag true and
    // leaves its loop.
    interrupted = true;
    if (interrupt_event != nullptr) SetEvent(interrupt_event);
    return TRUE;
}

bool Window(SMALL_RECT& window) {
    CONSOLE_SCREEN_BUFFER_INFO info;
    if (!GetConsoleScreenBufferInfo(console, &info)) return false;
    window = info.srWindow;
    return true;
}

}  // namespace

// Standard output is a console when it has a console mode.
bool StartScreen() {
    const HANDLE output = GetStdHandle(STD_OUTPUT_HANDLE);
    DWORD mode = 0;
    CONSOLE_SCREEN_BUFFER_INFO info;
    if (output == INVALID_HANDLE_VALUE || !GetConsoleMode(output, &mode) ||
        !GetConsoleScreenBufferInfo(output, &info) || !GetConsoleCursorInfo(output, &saved_cursor)) {
        return false;
    }
    // Assigned only once every query has succeeded, so after a failed first start ScreenRows
    // returns 0 and EndScreen does nothing.
    console = output;
    normal = info.wAttributes;
    // Swaps the two colour nibbles and keeps the higher bits: 0x07 becomes 0x70, 0x1e becomes
    // 0xe1.
    highlighted = static_cast<WORD>((normal & ~0xff) | ((normal & 0x0f) << 4) | ((normal & 0xf0) >> 4));
    frame_end = info.srWindow.Top;
    CONSOLE_CURSOR_INFO hidden = saved_cursor;
    hidden.bVisible = FALSE;
    SetConsoleCursorInfo(console, &hidden);
    return true;
}

int ScreenRows() {
    SMALL_RECT window;
    if (console == INVALID_HANDLE_VALUE || !Window(window)) return 0;
    // Both edges are inclusive: Top 10 and Bottom 39 give 30 rows.
    return window.Bottom - window.Top + 1;
}

int ScreenColumns() {
    SMALL_RECT window;
    if (console == INVALID_HANDLE_VALUE || !Window(window)) return 0;
    return window.Right - window.Left + 1;
}

// Each row of the window written whole, characters and attributes.
bool DrawScreen(const std::vector<std::string>& lines) {
    SMALL_RECT window;
    if (!Window(window)) return false;
    const int width = window.Right - window.Left + 1;
    const int height = window.Bottom - window.Top + 1;
    std::string text;
    std::vector<WORD> attributes;
    for (int row = 0; row < height; ++row) {
        text.clear();
        attributes.clear();
        if (row < static_cast<int>(lines.size())) {
            // Starts afresh on each row, so a highlight left open does not run into the next line.
            WORD attribute = normal;
            for (char c : lines[static_cast<std::size_t>(row)]) {
                // Marks add no character, so they take up no column of the width.
                if (c == kMarkOn) attribute = highlighted;
                else if (c == kMarkOff) attribute = normal;
                else if (static_cast<int>(text.size()) < width) {
                    text += c;
                    attributes.push_back(attribute);
                }
            }
        }
        // Padding with blanks erases what an earlier frame left, also on rows past the last line.
        text.resize(static_cast<std::size_t>(width), ' ');
        attributes.resize(static_cast<std::size_t>(width), normal);
        const COORD at = {window.Left, static_cast<SHORT>(window.Top + row)};
        DWORD written = 0;
        // Writes cells directly without moving the cursor, so filling the bottom right cell does
        // not scroll the window.
        if (!WriteConsoleOutputCharacterA(console, text.data(), static_cast<DWORD>(width), at, &written) ||
            !WriteConsoleOutputAttribute(console, attributes.data(), static_cast<DWORD>(width), at, &written)) {
            return false;
        }
    }
    const int drawn = static_cast<int>(lines.size()) < height ? static_cast<int>(lines.size()) : height;
    frame_end = static_cast<SHORT>(window.Top + drawn);
    return true;
}

bool EndScreen() {
    if (console == INVALID_HANDLE_VALUE) return true;
    // Both calls run before the results are combined, so a failed move still restores the cursor's
    // visibility.
    const bool placed = SetConsoleCursorPosition(console, COORD{0, frame_end}) != 0;
    const bool shown = SetConsoleCursorInfo(console, &saved_cursor) != 0;
    console = INVALID_HANDLE_VALUE;
    return placed && shown;
}

void CatchInterrupt() {
    // Manual reset keeps the event signalled after the first interrupt. It is created before the
    // handler is registered, so the handler finds it.
    if (interrupt_event == nullptr) interrupt_event = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    SetConsoleCtrlHandler(OnConsoleEvent, TRUE);
}

bool Interrupted() { return interrupted; }

void WaitForInterrupt() {
    while (!Interrupted()) {
        // Without a usable event this falls back to checking the flag every 100 ms.
        if (interrupt_event == nullptr || WaitForSingleObject(interrupt_event, INFINITE) == WAIT_FAILED) Sleep(100);
    }
}

}  // namespace gmem::tool
