// The least run-time a library needs around its own code, in the order the
// platform's loader expects it:
//
//   attach: the run-time starts, then the library's start-up code runs
//           (it installs its notification hook and opens what it needs);
//           an exception escaping it is reported and the load refused.
//   later notifications (thread start/end, detach) go to the hook;
//   detach: the hook runs first, then the run-time shuts down.
//
// The platform's entry point (win32/dll_entry.cpp, linux/so_entry.cpp)
// drives these calls and supplies a RuntimeHost.
#pragma once

#include <cstdint>

namespace gmem {

// Notification codes, as Windows numbers them.
inline constexpr std::uint32_t kProcessDetach = 0;
inline constexpr std::uint32_t kProcessAttach = 1;
inline constexpr std::uint32_t kThreadAttach = 2;
inline constexpr std::uint32_t kThreadDetach = 3;

using NotificationHook = void (*)(std::uint32_t reason);

// What the run-time needs to know of, and do on, its platform.
struct RuntimeHost {
    // Base address of the library's loaded image, and its file path (the
    // report shows the part after the last separator, so a host may give
    // the file name alone).
    const void* (*ModuleBase)();
    const char* (*ModulePath)();
    // Shows the load-failure report to the user.
    void (*ShowFailureReport)(const char* title, const char* text);
};

// Installs the hook that receives the notifications after the attach.
void SetNotificationHook(NotificationHook hook) noexcept;

// Starts the run-time and runs `library_startup`. Returns false, after the
// report has been shown and the run-time shut down again, when an exception
// escaped it; the caller then refuses the load.
bool AttachLibrary(const RuntimeHost& host, void (*library_startup)()) noexcept;

// Hands a thread start or end notification to the hook.
void NotifyLibrary(std::uint32_t reason) noexcept;

// Hands the detach notification to the hook, then shuts the run-time down.
// Harmless after a refused attach and when repeated.
void DetachLibrary() noexcept;

// True between a successful start and the shut-down.
bool RuntimeStarted() noexcept;

}  // namespace gmem
