/*
 * A thread polls every 20 ms for a visible window titled "Application Error", records its title
 * and text, then posts OK to it. The constructor returns only after that thread has signalled that
 * it runs. The destructor stops and joins it before closing the event. Boxes copies the shared
 * list under the mutex that guards each append, and WaitForBoxes polls through Boxes.
 */
#include "message_box_watcher.h"

#include <chrono>

namespace gmem::testing {

MessageBoxWatcher::MessageBoxWatcher() : started_(CreateEventA(nullptr, TRUE, FALSE, nullptr)) {
    thread_ = std::thread([this] { Watch(); });
    WaitForSingleObject(started_, INFINITE);
}

MessageBoxWatcher::~MessageBoxWatcher() {
    stop_ = true;
    thread_.join();
    CloseHandle(started_);
}

std::vector<MessageBoxWatcher::Box> MessageBoxWatcher::Boxes() {
    std::lock_guard<std::mutex> lock(mutex_);
    return boxes_;
}

bool MessageBoxWatcher::WaitForBoxes(std::size_t count) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(1);
    while (std::chrono::steady_clock::now() < deadline) {
        if (Boxes().size() >= count) return true;
        Sleep(20);
    }
    return false;
}

void MessageBoxWatcher::Watch() {
    SetEvent(started_);
    HWND last = nullptr;
    while (!stop_) {
        HWND box = FindWindowA(nullptr, "Application Error");
        // A dismissed box can still be found on the next pass; comparing with the last handle
        // keeps it from being recorded twice.
        if (box != nullptr && box != last && IsWindowVisible(box)) {
            Box seen;
            char buffer[1024];
            buffer[GetWindowTextA(box, buffer, sizeof buffer)] = '\0';
            seen.title = buffer;
            // The static control that holds a message box's text has id 0xFFFF.
            buffer[GetDlgItemTextA(box, 0xFFFF, buffer, sizeof buffer)] = '\0';
            seen.text = buffer;
            {
                // Recorded before OK is posted, so a load that returns because its box was
                // dismissed finds that box in the list.
                std::lock_guard<std::mutex> lock(mutex_);
                boxes_.push_back(seen);
            }
            PostMessageA(box, WM_COMMAND, IDOK, 0);
            last = box;
        }
        Sleep(20);
    }
}

}  // namespace gmem::testing
