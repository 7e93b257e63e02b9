#include "exception.h"

// The jump back to CatchException. On Linux the compiler's own setjmp and
// longjmp serve (this library takes as little as it can from the C
// library); the sanitizers keep shadow stacks that follow only the C
// library's longjmp, and Windows programs have the C run-time loaded anyway.
#if defined(__linux__) && !defined(__SANITIZE_ADDRESS__) && !defined(__SANITIZE_THREAD__)
#define GMEM_BUILTIN_JUMP 1
#else
#include <csetjmp>
#endif

namespace gmem {
namespace {

#if defined(GMEM_BUILTIN_JUMP)
// __builtin_setjmp's buffer: five words. The jump must come from another
// function than the one that called __builtin_setjmp, and carries 1.
using JumpBuffer = void* [5];
#define GMEM_SET_JUMP(buffer) __builtin_setjmp(buffer)
#define GMEM_JUMP(buffer) __builtin_longjmp(buffer, 1)
#else
using JumpBuffer = std::jmp_buf;
#define GMEM_SET_JUMP(buffer) setjmp(buffer)
#define GMEM_JUMP(buffer) std::longjmp(buffer, 1)
#endif

struct CatchFrame {
    JumpBuffer jump;
    Exception* raised;  // lives outside the frame that set the jump
    CatchFrame* outer;
};

CatchFrame* innermost_frame = nullptr;

}  // namespace

// Not inlined: the return address must be the caller's.
[[noreturn]] __attribute__((noinline)) void RaiseException(const char* message) {
    // One byte back from the return address lies inside the call instruction.
    const char* return_address = static_cast<const char*>(__builtin_return_address(0));
    CatchFrame* frame = innermost_frame;
    if (frame == nullptr) __builtin_trap();
    *frame->raised = Exception(message, return_address - 1);
    GMEM_JUMP(frame->jump);
}

bool CatchException(void (*body)(void* context), void* context, Exception& raised) noexcept {
    CatchFrame frame;
    frame.raised = &raised;
    frame.outer = innermost_frame;
    innermost_frame = &frame;
    // Nothing of this frame changes between setting the jump and a jump
    // back, so every value here is still good after one. (32-bit MinGW's
    // setjmp passes its NULL, a plain 0 in C++, as a pointer.)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wzero-as-null-pointer-constant"
    if (GMEM_SET_JUMP(frame.jump) != 0) {
#pragma GCC diagnostic pop
        innermost_frame = frame.outer;
        return false;
    }
    body(context);
    innermost_frame = frame.outer;
    return true;
}

}  // namespace gmem
