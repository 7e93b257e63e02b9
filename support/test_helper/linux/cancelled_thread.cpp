// test_helper cancelled-thread load|unload: a thread with a cancellation
// request pending (deferred, so it acts at the next cancellation point)
// loads the library, or unloads the one the main thread loaded. The main
// thread then loads it again. It takes no command; it writes
//   thread cancelled | thread not cancelled   how the thread ended
//   reloaded block zeros | reloaded block null | ...   the main thread's load
// and ends with SIGALRM after 10 seconds if a load hangs.
#include <dlfcn.h>
#include <pthread.h>
#include <unistd.h>

#include <cstring>
#include <string>

#include "child_process.h"
#include "library_loader.h"
#include "roles.h"

namespace {

using gmem::test_helper::Answer;

void* loaded_by_thread = nullptr;
void* to_unload = nullptr;

std::string LibraryPath() {
    return gmem::support::ProgramDirectory() + gmem::support::LoadedLibrary::DefaultName();
}

void* InCancelledThread(void* unload) {
    pthread_cancel(pthread_self());  // pending until a cancellation point
    if (unload != nullptr) {
        dlclose(to_unload);
    } else {
        loaded_by_thread = dlopen(LibraryPath().c_str(), RTLD_NOW | RTLD_LOCAL);
    }
    pthread_testcancel();
    return nullptr;
}

std::string BlockText(void* handle) {
    auto get_block = handle != nullptr ? reinterpret_cast<GetBlockFunction>(dlsym(handle, "GetBlock")) : nullptr;
    const auto* block = static_cast<const unsigned char*>(get_block != nullptr ? get_block() : nullptr);
    if (block == nullptr) return "null";
    for (int i = 0; i < GMEM_BLOCK_SIZE; ++i) {
        if (block[i] != 0) return "nonzero";
    }
    return "zeros";
}

}  // namespace

namespace gmem::test_helper {

int CancelledThread(int argc, char** argv) {
    const bool unload = argc > 0 && std::strcmp(argv[0], "unload") == 0;
    alarm(10);
    if (unload) {
        to_unload = dlopen(LibraryPath().c_str(), RTLD_NOW | RTLD_LOCAL);
        if (to_unload == nullptr) return 1;
    }
    pthread_t thread;
    if (pthread_create(&thread, nullptr, InCancelledThread, unload ? &to_unload : nullptr) != 0) return 1;
    void* result = nullptr;
    pthread_join(thread, &result);
    Answer(result == PTHREAD_CANCELED ? "thread cancelled" : "thread not cancelled");
    void* again = dlopen(LibraryPath().c_str(), RTLD_NOW | RTLD_LOCAL);
    Answer("reloaded block " + BlockText(again));
    if (again != nullptr) dlclose(again);
    if (loaded_by_thread != nullptr) dlclose(loaded_by_thread);
    return 0;
}

}  // namespace gmem::test_helper
