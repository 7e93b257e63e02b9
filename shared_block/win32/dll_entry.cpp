// Windows entry point. The MinGW start-up code calls this for every
// notification; the library carries no C++ run-time of its own, so there
// are no run-time initialisers around it.
#include <windows.h>

#include "library_entry.h"
#include "refusal.h"
#include "runtime/library_runtime.h"

namespace {

HINSTANCE this_module = nullptr;

const void* ModuleBase() { return this_module; }

// The module's file name in the ANSI code page, for MessageBoxA. The path
// is read wide, as the ANSI call cuts it at MAX_PATH and leaves a
// directory's name at its end. The buffer starts on the stack and grows on
// the process heap only for a longer path, up to the longest one Windows
// has (32767 characters). The name's buffer holds any file name: 255 UTF-16
// units, up to three bytes each in the widest ANSI code page (UTF-8).
char module_name[3 * 255 + 1];

class WideBuffer {
public:
    WideBuffer() = default;
    ~WideBuffer() { Release(); }
    WideBuffer(const WideBuffer&) = delete;
    WideBuffer& operator=(const WideBuffer&) = delete;

    wchar_t* Data() { return data_; }
    DWORD Capacity() const { return capacity_; }
    // Twice the room, the contents not kept; false when none is to be had.
    bool Grow() {
        if (capacity_ >= kLongestPath) return false;
        auto* grown = static_cast<wchar_t*>(HeapAlloc(GetProcessHeap(), 0, 2 * capacity_ * sizeof(wchar_t)));
        if (grown == nullptr) return false;
        Release();
        data_ = grown;
        capacity_ *= 2;
        return true;
    }

private:
    static constexpr DWORD kLongestPath = 32768;
    void Release() {
        if (data_ != local_) HeapFree(GetProcessHeap(), 0, data_);
        data_ = local_;
    }

    wchar_t local_[MAX_PATH + 1];
    wchar_t* data_ = local_;
    DWORD capacity_ = MAX_PATH + 1;
};

const char* ModulePath() {
    WideBuffer path;
    DWORD length = 0;
    // A path that fills the buffer was cut short.
    while ((length = GetModuleFileNameW(this_module, path.Data(), path.Capacity())) >= path.Capacity()) {
        if (!path.Grow()) return "";
    }
    if (length == 0) return "";
    const wchar_t* name = path.Data();
    for (const wchar_t* p = name; *p != L'\0'; ++p) {
        if (*p == L'\\') name = p + 1;
    }
    if (WideCharToMultiByte(CP_ACP, 0, name, -1, module_name, sizeof module_name, nullptr, nullptr) == 0) {
        return "";
    }
    return module_name;
}

// USER32 is looked up only here, when a load is refused. Importing it
// would load it into every process that loads the library, and loading it
// makes a process a GUI process: tens of milliseconds at start under Wine,
// and on Windows a slower process exit serialised on a system-wide lock,
// for a box that a normal load never shows.
//
// This runs inside DllMain, under the loader lock. Loading a library there
// is what Windows warns against: its DllMain runs at once on this thread,
// and would deadlock if it waited for a thread that needs the loader lock.
// USER32's own attach does not; and the box itself is shown from DllMain
// in any case, with its message loop under the same lock. A process that
// has USER32 already (any GUI program) takes the handle it has. USER32 is
// not freed afterwards: unloading it from a process it has turned into a
// GUI process is not safe, and the process pays for it once.
using MessageBoxFunction = int(WINAPI*)(HWND, LPCSTR, LPCSTR, UINT);

MessageBoxFunction FindMessageBox() {
    HMODULE user32 = GetModuleHandleA("user32.dll");
    if (user32 == nullptr) user32 = LoadLibraryA("user32.dll");
    if (user32 == nullptr) return nullptr;
    // GetProcAddress returns a FARPROC; through void (*)() the cast is meant.
    return reinterpret_cast<MessageBoxFunction>(
        reinterpret_cast<void (*)()>(GetProcAddress(user32, "MessageBoxA")));
}

void ShowFailureReport(const char* title, const char* text) {
    // The box shows the fixed report alone; why, to a debugger.
    char cause[gmem::kCauseCapacity];
    if (gmem::FormatRefusalCause(cause)) OutputDebugStringA(cause);
    const MessageBoxFunction message_box = FindMessageBox();
    if (message_box != nullptr) {
        message_box(nullptr, text, title, MB_TASKMODAL | MB_ICONERROR);
    } else {
        // No user interface to be had: a debugger still sees the report.
        OutputDebugStringA(text);
    }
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
