// The run-time's base exception: a fixed message and the code address that
// raised it, which the failure report gives as an offset into the module.
//
// The library carries no C++ run-time (a C program that loads it should pay
// for the block and nothing else), so raising does not use C++ throw: a
// raise jumps back to the innermost CatchException with longjmp. That skips
// the frames in between without running their destructors, so raise only
// where no object with a destructor is alive between the raise and the
// catch; the block's open is written that way, giving back what it took
// before it raises.
#pragma once

namespace gmem {

class Exception {
public:
    Exception() noexcept = default;
    Exception(const char* message, const void* raise_address) noexcept
        : message_(message), raise_address_(raise_address) {}

    // The class name the failure report shows.
    const char* ClassName() const noexcept { return "Exception"; }
    const char* Message() const noexcept { return message_; }
    const void* RaiseAddress() const noexcept { return raise_address_; }

private:
    const char* message_ = "";  // a string literal: messages are fixed texts
    const void* raise_address_ = nullptr;
};

// Raises Exception(message) stamped with the address of the caller's call
// instruction, so the report points into the code that failed. Only ever
// called under a CatchException; outside one it ends the process.
[[noreturn]] void RaiseException(const char* message);

// Runs body(context). True when it returns; false when it raised, with the
// exception in `raised`. Nests. Not for use from two threads at once: the
// loader serialises the library's notifications, which is where it runs.
bool CatchException(void (*body)(void* context), void* context, Exception& raised) noexcept;

}  // namespace gmem
