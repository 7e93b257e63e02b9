// What a process has of the resources a load could lose: TLS slots (about
// a thousand per process; running out aborts the next load) and handles.
#pragma once

#include <windows.h>

namespace gmem::testing {

// TlsAlloc hands out the lowest free slot, so the same slot before and
// after means none was lost in between.
inline DWORD LowestFreeTlsSlot() {
    const DWORD slot = TlsAlloc();
    if (slot != TLS_OUT_OF_INDEXES) TlsFree(slot);
    return slot;
}

// The value a new handle gets: the process's handle table hands out its
// lowest free entry (Wine does not implement GetProcessHandleCount), so
// the same value before and after means no handle was kept in between.
inline HANDLE LowestFreeHandle() {
    HANDLE probe = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    if (probe != nullptr) CloseHandle(probe);
    return probe;
}

}  // namespace gmem::testing
