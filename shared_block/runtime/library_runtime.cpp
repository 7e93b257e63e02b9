#include "library_runtime.h"

#include <string>

#include "exception.h"
#include "failure_report.h"

namespace gmem {
namespace {

NotificationHook notification_hook = nullptr;
const RuntimeHost* runtime_host = nullptr;

void StartRuntime(const RuntimeHost& host) noexcept { runtime_host = &host; }
void ShutDownRuntime() noexcept { runtime_host = nullptr; }

void ReportFailure(const RuntimeHost& host, const char* class_name, const void* raise_address,
                   const char* message) noexcept {
    try {
        const auto base = reinterpret_cast<std::uintptr_t>(host.ModuleBase());
        const auto address = reinterpret_cast<std::uintptr_t>(raise_address);
        const std::uintptr_t offset = address >= base ? address - base : 0;
        const std::string text = FormatFailureReport(class_name, host.ModulePath(), offset, message);
        host.ShowFailureReport(FailureReportTitle, text.c_str());
    } catch (...) {
        // Out of memory while formatting: the load is refused all the same.
    }
}

void CallHook(std::uint32_t reason) noexcept {
    if (notification_hook == nullptr) return;
    try {
        notification_hook(reason);
    } catch (...) {
        // Nothing may cross the loader's call; the hook's release never throws.
    }
}

}  // namespace

void SetNotificationHook(NotificationHook hook) noexcept { notification_hook = hook; }

bool AttachLibrary(const RuntimeHost& host, void (*library_startup)()) noexcept {
    StartRuntime(host);
    try {
        library_startup();
        return true;
    } catch (const Exception& e) {
        ReportFailure(host, e.ClassName(), e.RaiseAddress(), e.Message());
    } catch (...) {
        ReportFailure(host, "Exception", nullptr, "");
    }
    ShutDownRuntime();
    return false;
}

void NotifyLibrary(std::uint32_t reason) noexcept { CallHook(reason); }

void DetachLibrary() noexcept {
    CallHook(DLL_PROCESS_DETACH_CODE);
    ShutDownRuntime();
}

bool RuntimeStarted() noexcept { return runtime_host != nullptr; }

}  // namespace gmem
