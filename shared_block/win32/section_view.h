// What makes a section at the block's name one the library uses: a view of
// all of it, mapped for writing, that gives the block's bytes as memory
// every holder shares and may write. The library's MapView and the
// observer (gmem status) both map through here, so they refuse the same
// sections with the same cause.
#pragma once

#include <cstddef>

namespace gmem {

// The call that refused a section and its error; call null: none refused.
struct SectionRefusal {
    const char* call = nullptr;
    unsigned long error = 0;
};

// Maps a writable view of the whole section `section` (a HANDLE with
// FILE_MAP_WRITE access) and checks that it holds `block_size` bytes of
// the block. Null, with `refusal` set and nothing left mapped, when not.
void* MapSectionView(void* section, std::size_t block_size, SectionRefusal& refusal) noexcept;

inline constexpr std::size_t kCauseCapacity = 160;

// "CreateFileMappingA of \"Gmem\" failed with error 6" (with no line end)
// into `line`, for the section named `name`.
void FormatSectionRefusal(const SectionRefusal& refusal, const char* name, char (&line)[kCauseCapacity]) noexcept;

}  // namespace gmem
