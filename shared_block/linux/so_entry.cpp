// ELF entry points: the constructor is the attach, the destructor the
// detach (at dlclose of the last reference, or at exit). Thread start and
// end reach no library on these systems, which changes nothing here.
#include <unistd.h>

#include "failure_output.h"
#include "library_entry.h"
#include "loaded_objects.h"
#include "no_cancellation.h"
#include "refusal.h"
#include "runtime/library_runtime.h"
#include "startup_load.h"

namespace {

// Any address inside this library finds its image: where it starts, and
// the path the loader found it by.
gmem::LoadedObject ThisLibrary() {
    gmem::LoadedObject image;
    gmem::FindLoadedObject(reinterpret_cast<const void*>(&ThisLibrary), image);
    return image;
}

const void* ModuleBase() { return ThisLibrary().image_start; }

const char* ModulePath() { return ThisLibrary().path; }

// The fixed report, then why the block was refused, on a line of its own.
void ShowFailureReport(const char* title, const char* text) {
    char cause[gmem::kCauseCapacity];
    gmem::FormatRefusalCause(cause);
    gmem::WriteFailureReport(title, text, cause);
}

constexpr gmem::RuntimeHost kLinuxHost = {ModuleBase, ModulePath, ShowFailureReport};

// The status the dynamic loader ends a program with when it cannot load a
// library the program needs.
constexpr int kLoaderFailureStatus = 127;

__attribute__((constructor)) void AttachEntry() {
    const gmem::NoCancellation not_here;
    if (gmem::AttachLibrary(kLinuxHost, gmem::LibraryStartup)) return;
    // A constructor cannot make dlopen fail; that caller gets the report
    // and a null GetBlock. A program that needs the library from its start
    // is refused as the loader would refuse it: main never runs.
    if (gmem::LoadedWithProgram(reinterpret_cast<const void*>(&AttachEntry))) {
        _exit(kLoaderFailureStatus);
    }
}

__attribute__((destructor)) void DetachEntry() {
    const gmem::NoCancellation not_here;
    gmem::DetachLibrary();
}

}  // namespace
