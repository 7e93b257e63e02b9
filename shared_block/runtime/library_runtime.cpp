/*
 * Runs the library's start-up and its notification hook under CatchException, so a raise in either
 * ends here. Attach stores the host, and a raise during start-up is reported before the host is
 * cleared again. Later notifications go to the hook if one is set, and detach calls it before
 * clearing the host.
 */
#include "library_runtime.h"

#include "exception.h"
#include "failure_report.h"

namespace gmem {
namespace {

NotificationHook notification_hook = nullptr;
const RuntimeHost* runtime_host = nullptr;

void StartRuntime(const RuntimeHost& host) noexcept { runtime_host = &host; }
void ShutDownRuntime() noexcept { runtime_host = nullptr; }

void ReportFailure(const RuntimeHost& host, const Exception& raised) noexcept {
    const auto base = reinterpret_cast<std::uintptr_t>(host.ModuleBase());
    const auto address = reinterpret_cast<std::uintptr_t>(raised.RaiseAddress());
    // An address below the base would wrap to a huge offset, so it becomes 0. Base 0x10000 and
    // address 0x11234 give 0x1234.
    const std::uintptr_t offset = address >= base ? address - base : 0;
    char text[kFailureReportCapacity];
    FormatFailureReport(text, raised.ClassName(), host.ModulePath(), offset, raised.Message());
    host.ShowFailureReport(kFailureReportTitle, text);
}

// The argument is the address of the function pointer, so that pointer must outlive the call.
void RunStartup(void* library_startup) {
    (*static_cast<void (**)()>(library_startup))();
}

void RunHook(void* reason) {
    notification_hook(*static_cast<const std::uint32_t*>(reason));
}

void CallHook(std::uint32_t reason) noexcept {
    if (notification_hook == nullptr) return;
    // Nothing may cross the loader's call; the hook's release never raises.
    Exception ignored;
    CatchException(RunHook, &reason, ignored);
}

}  // namespace

void SetNotificationHook(NotificationHook hook) noexcept { notification_hook = hook; }

bool AttachLibrary(const RuntimeHost& host, void (*library_startup)()) noexcept {
    StartRuntime(host);
    Exception raised;
    if (CatchException(RunStartup, &library_startup, raised)) return true;
    ReportFailure(host, raised);
    ShutDownRuntime();
    return false;
}

void NotifyLibrary(std::uint32_t reason) noexcept { CallHook(reason); }

void DetachLibrary() noexcept {
    CallHook(kProcessDetach);
    ShutDownRuntime();
}

bool RuntimeStarted() noexcept { return runtime_host != nullptr; }

}  // namespace gmem
