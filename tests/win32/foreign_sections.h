// Sections at the block's name that another program made its own way and
// that cannot give a process 1000 bytes of shared, writable memory: the
// library refuses each, and gmem status must refuse each with the library's
// own cause. One table, so both test the same sections.
#pragma once

#include <ostream>
#include <string>

namespace gmem::testing {

struct ForeignSection {
    const char* label;
    const char* squat;        // test_helper squat's command; "image" gets a PE copy's path
    std::string holder_sees;  // what its maker then reads at its start (empty: not read)
    const char* cause;        // the library's cause, after "gmem: cause: "
};

inline void PrintTo(const ForeignSection& section, std::ostream* out) { *out << section.label; }

inline const ForeignSection kForeignSections[] = {
#ifndef _WIN64
    // 3 GiB, reserved with its first page committed: it opens, but no
    // 32-bit process has room for a view of all of it (a 64-bit one has).
    {"TooLargeToMap", "section 0xC0000000 reserve", "foreign", "MapViewOfFile of \"Gmem\" failed with error 8"},
#endif
    // Reserved pages, none committed: the first touch would fault.
    {"Reserved", "section 0x2000 reserve-only", "uncommitted", "VirtualQuery of \"Gmem\" failed with error 487"},
    // An executable image: its header is read-only, its data copy-on-write.
    {"Image", "image", "", "VirtualQuery of \"Gmem\" failed with error 5"},
};

}  // namespace gmem::testing
