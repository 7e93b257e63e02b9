// The Windows block seen from outside, without holding it: what gmem and
// the tests ask of the section "Gmem" in the session's namespace. Only
// gmem_observer is built from this; the library never links it. Nothing
// here loads gmem.dll, and every handle is closed before a call returns
// (an open handle keeps a section alive).
#pragma once

#include <windows.h>

#include <string>

#include "block_layout.h"

namespace gmem::observer {

inline constexpr char kSectionName[] = GMEM_BLOCK_NAME;

// The message Windows has for `error`, on one line, with its number.
std::string ErrorText(DWORD error);

// How many handles are open on the object `handle` refers to (this one
// included); -1 when Windows does not say.
long HandleCount(HANDLE handle);

// The section's size in bytes; -1 when Windows does not say (the handle
// needs SECTION_QUERY).
long long SectionSize(HANDLE handle);

// What is at the block's name.
struct Inspection {
    enum class State {
        kAbsent,      // no object of that name: the next loader makes the block
        kUnopenable,  // an object that cannot be opened as a section (open_error says why)
        kSection,     // a section
    };
    State state = State::kAbsent;
    DWORD open_error = 0;
    long long size = -1;  // as Windows gives it (whole pages, maybe); -1: not known
    long handles = -1;    // open on the section besides the observer's; -1: not known
    std::string owner;    // account and SID; "" when Windows names none
    std::string access;   // the access list in SDDL; "" when Windows gives none
    std::string security_error;  // why neither is known, when Windows would not say
    // Why the library would refuse the section, in its own words
    // ("VirtualQuery of \"Gmem\" failed with error 487"); "" when it would use it.
    std::string refusal;
};

Inspection Inspect();

}  // namespace gmem::observer
