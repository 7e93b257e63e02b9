// pthread_once for the C++ run-time linked into the DLL.
//
// The 32-bit run-time registers the DLL's unwind tables at every load, and
// its registration calls pthread_once. winpthreads' pthread_once sets up a
// pthread for the calling thread (a TLS slot, an event, a thread handle)
// that nothing ever frees, so each LoadLibrary/FreeLibrary cycle would lose
// a TLS slot, and after about a thousand the next load aborts the process.
// The link wraps the run-time's calls (-Wl,--wrap=pthread_once) into this
// version, which needs nothing but the once word itself.
#include <windows.h>

#include <pthread.h>

namespace {

constexpr LONG kNotRun = 0;  // PTHREAD_ONCE_INIT
constexpr LONG kRunning = 1;
constexpr LONG kDone = 2;

}  // namespace

extern "C" int __wrap_pthread_once(pthread_once_t* once, void (*init_routine)(void)) {
    auto* state = reinterpret_cast<volatile LONG*>(once);
    if (InterlockedCompareExchange(state, kRunning, kNotRun) == kNotRun) {
        init_routine();
        InterlockedExchange(state, kDone);
        return 0;
    }
    while (InterlockedCompareExchange(state, kDone, kDone) != kDone) SwitchToThread();
    return 0;
}
