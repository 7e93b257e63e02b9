// gmem.hpp: the shared block for C++20, over gmem.h's one function,
// GetBlock. Header-only: a program links the same library (gmem::gmem,
// -lgmem) as a C program does.
//
//   std::span<std::byte, 1000> bytes = gmem::block();
//   auto& shared = gmem::view<MyLayout>();   // a MyLayout over the block's first bytes
//
// Neither gives any synchronization. The library never touches the bytes;
// the programs that share them take turns by their own means, for instance
// std::atomic_ref on a field of the layout (lock-free atomics only: one that
// takes a lock takes a lock of its own process) or a sequence counter.
#ifndef GMEM_HPP
#define GMEM_HPP

#if !defined(__cplusplus) || (defined(_MSVC_LANG) ? _MSVC_LANG : __cplusplus) < 202002L
#error "gmem.hpp needs C++20 (std::span); C and older C++ use gmem.h"
#endif

#include <cstddef>
#include <cstdlib>
#include <new>
#include <span>
#include <stdexcept>
#include <type_traits>

#include "gmem.h"

namespace gmem {

// The block's size in bytes.
inline constexpr std::size_t block_size = GMEM_BLOCK_SIZE;

// What the block's address is aligned to, at least. Each process maps the
// block as a whole, from offset 0 of the object: Linux's mmap returns a
// page boundary, Windows' MapViewOfFile a multiple of the allocation
// granularity (64 KiB); 4096 bytes, one x86 page, covers both.
inline constexpr std::size_t block_alignment = 4096;

// Thrown by block() and view() when the library has no block: it was loaded
// with dlopen (as a dependency of a plug-in, say) and could not set the
// block up; the library's report on standard error says why. A program
// linked with the library never sees it: there a refused block stops the
// program before main, and on Windows the DLL's load fails.
class block_error : public std::runtime_error {
public:
    block_error()
        : std::runtime_error("gmem: the library could not set the block up "
                             "(its report on standard error says why)") {}
};

// This process's view of the whole block. The same bytes as every other
// holder's, at an address of this process's own: never store a pointer
// inside the block. Throws block_error when the library has no block
// (without exceptions, the program aborts instead).
inline std::span<std::byte, block_size> block() {
    void* address = GetBlock();
    if (address == nullptr) {
#if defined(__cpp_exceptions) || defined(_CPPUNWIND)
        throw block_error();
#else
        std::abort();
#endif
    }
    return std::span<std::byte, block_size>(static_cast<std::byte*>(address), block_size);
}

// A T laid over the block's first sizeof(T) bytes. No constructor runs: a
// new block's T is the one whose bytes are all zero (not T{}: default
// member initializers do not apply), and a T another holder wrote is that
// holder's bytes. T must be trivially copyable (bytes are all it is: no
// pointers into this process, no virtual functions), fit in the block and
// need no more alignment than block_alignment. The block comes from the
// operating system like memory from malloc, where an object of such a type
// begins its lifetime without a constructor (C++20's implicit object
// creation); std::launder says so to the compiler. view<const T>() gives
// a T to read only.
//
// No synchronization: while another process may write the bytes, read and
// write them through std::atomic_ref (or agree on turns some other way).
// Programs of different pointer sizes (32- and 64-bit Windows) lay the same
// T only if it has the same layout in both: fixed-width types, and
// alignas on 8-byte fields (4-aligned in 32-bit x86 structures).
template <typename T>
T& view() {
    static_assert(std::is_trivially_copyable_v<T>,
                  "gmem::view<T>: T must be trivially copyable: the block holds bytes only");
    static_assert(sizeof(T) <= block_size,
                  "gmem::view<T>: T is larger than the block (1000 bytes)");
    static_assert(alignof(T) <= block_alignment,
                  "gmem::view<T>: T needs more alignment than the block's address has");
    return *std::launder(reinterpret_cast<T*>(block().data()));
}

}  // namespace gmem

#endif  // GMEM_HPP
