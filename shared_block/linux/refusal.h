// Why the Linux side refused the block. The report keeps its two fixed
// messages; this adds the cause (which check or call, and its errno) on a
// line of its own, and lets the tests tell the refusals apart.
#pragma once

#include <cstddef>

namespace gmem {

struct Refusal {
    const char* what = nullptr;  // a fixed text: "cannot be locked", ...; null: no refusal
    int error = 0;               // the call's errno; 0 for a check
};

// Records the refusal of the object `object_name` ("/Gmem-1000"), replacing
// any earlier one.
void RecordRefusal(const char* object_name, const char* what, int error) noexcept;

// The last refusal recorded, and the name it was for.
Refusal LastRefusal() noexcept;
void ForgetRefusal() noexcept;

inline constexpr std::size_t kCauseCapacity = 160;

// "cause: /dev/shm/Gmem-1000: cannot be locked (ENOLCK)" into `line`;
// false, leaving it empty, when nothing was refused. Allocates nothing.
bool FormatRefusalCause(char (&line)[kCauseCapacity]) noexcept;

}  // namespace gmem
