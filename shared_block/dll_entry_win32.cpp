// Windows entry point. The MinGW start-up code has run the C++ run-time's
// own initialisers before this is called for the attach, and runs its
// finalisers after the detach returns.
#include <windows.h>

#include "library_entry.h"
#include "runtime/library_runtime.h"

namespace {

HINSTANCE this_module = nullptr;
char module_path[MAX_PATH + 1];

const void* ModuleBase() { return this_module; }

const char* ModulePath() {
    const DWORD length = GetModuleFileNameA(this_module, module_path, MAX_PATH);
    module_path[length < MAX_PATH ? length : MAX_PATH] = '\0';
    return module_path;
}

void ShowFailureReport(const char* title, const char* text) {
    MessageBoxA(nullptr, text, title, MB_TASKMODAL | MB_ICONERROR);
}

constexpr gmem::RuntimeHost kWin32Host = {ModuleBase, ModulePath, ShowFailureReport};

}  // namespace

extern "C" BOOL WINAPI DllMain(HINSTANCE module, DWORD reason, LPVOID /*reserved*/) {
    switch (reason) {
        case DLL_PROCESS_ATTACH:
            this_module = module;
            return gmem::AttachLibrary(kWin32Host, gmem::LibraryStartup) ? TRUE : FALSE;
        case DLL_PROCESS_DETACH:
            gmem::DetachLibrary();
            return TRUE;
        default:
            gmem::NotifyLibrary(reason);
            return TRUE;
    }
}
