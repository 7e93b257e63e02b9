// Watches for "Application Error" message boxes on the desktop (of this or
// any other process), reads each one's text and dismisses it with OK.
//
// A box shown from a DLL's entry point blocks inside the loader lock, and a
// thread that has not started yet waits for that lock: the watcher's thread
// is running before Start() returns, so start it before the load.
#pragma once

#include <windows.h>

#include <atomic>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace gmem::testing {

class MessageBoxWatcher {
public:
    struct Box {
        std::string title;
        std::string text;
    };

    MessageBoxWatcher();
    ~MessageBoxWatcher();

    // Every box seen and dismissed so far.
    std::vector<Box> Boxes();
    // Waits (up to a minute) until `count` boxes have been dismissed.
    bool WaitForBoxes(std::size_t count);

private:
    void Watch();

    std::atomic<bool> stop_{false};
    std::mutex mutex_;
    std::vector<Box> boxes_;
    HANDLE started_;
    std::thread thread_;
};

}  // namespace gmem::testing
