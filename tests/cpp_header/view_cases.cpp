// The types gmem::view<T>() takes and those it refuses at compile time:
// compiled once per CASE by header_test.cmake, which knows what each gives.
#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

#include <gmem.hpp>

#if CASE == 1  // plain fields
struct T { std::uint32_t sequence; double value; char text[16]; };
#elif CASE == 2  // exactly the block
using T = std::array<std::byte, 1000>;
#elif CASE == 3  // a cache line, over-aligned
struct alignas(64) T { char line[64]; };
#elif CASE == 4  // read only
struct Fields { std::uint32_t a, b; };
using T = const Fields;
#elif CASE == 5  // one byte more than the block
using T = std::array<std::byte, 1001>;
#elif CASE == 6  // owns memory of its process
struct T { std::string name; };
#elif CASE == 7  // a virtual function's table is an address of this process
struct T { virtual void f() {} int a; };
#elif CASE == 8  // more alignment than the block's address has (and too large)
struct alignas(8192) T { char c; };
#endif

T& Use() { return gmem::view<T>(); }
