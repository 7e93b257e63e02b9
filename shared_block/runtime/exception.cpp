#include "exception.h"

namespace gmem {

// Not inlined: the return address must be the caller's.
[[noreturn]] __attribute__((noinline)) void RaiseException(const char* message) {
    // One byte back from the return address lies inside the call instruction.
    const char* return_address = static_cast<const char*>(__builtin_return_address(0));
    throw Exception(message, return_address - 1);
}

}  // namespace gmem
