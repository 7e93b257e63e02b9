#include "exception.h"

#include <csetjmp>
#include <cstdlib>

namespace gmem {
namespace {

struct CatchFrame {
    std::jmp_buf jump;
    Exception* raised;  // lives outside the frame that called setjmp
    CatchFrame* outer;
};

CatchFrame* innermost_frame = nullptr;

}  // namespace

// Not inlined: the return address must be the caller's.
[[noreturn]] __attribute__((noinline)) void RaiseException(const char* message) {
    // One byte back from the return address lies inside the call instruction.
    const char* return_address = static_cast<const char*>(__builtin_return_address(0));
    CatchFrame* frame = innermost_frame;
    if (frame == nullptr) std::abort();
    *frame->raised = Exception(message, return_address - 1);
    std::longjmp(frame->jump, 1);
}

bool CatchException(void (*body)(void* context), void* context, Exception& raised) noexcept {
    CatchFrame frame;
    frame.raised = &raised;
    frame.outer = innermost_frame;
    innermost_frame = &frame;
    // Nothing of this frame changes between setjmp and a longjmp back, so
    // every value here is still good after one. (32-bit MinGW's setjmp
    // passes its NULL, a plain 0 in C++, as a pointer.)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wzero-as-null-pointer-constant"
    if (setjmp(frame.jump) != 0) {
#pragma GCC diagnostic pop
        innermost_frame = frame.outer;
        return false;
    }
    body(context);
    innermost_frame = frame.outer;
    return true;
}

}  // namespace gmem
