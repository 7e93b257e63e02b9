// The run-time's base exception: a fixed message and the code address that
// raised it, which the failure report gives as an offset into the module.
#pragma once

#include <exception>

namespace gmem {

class Exception : public std::exception {
public:
    Exception(const char* message, const void* raise_address) noexcept
        : message_(message), raise_address_(raise_address) {}

    // The class name the failure report shows.
    virtual const char* ClassName() const noexcept { return "Exception"; }
    const char* Message() const noexcept { return message_; }
    const void* RaiseAddress() const noexcept { return raise_address_; }
    const char* what() const noexcept override { return message_; }

private:
    const char* message_;  // a string literal: messages are fixed texts
    const void* raise_address_;
};

// Throws Exception(message) stamped with the address of the caller's call
// instruction, so the report points into the code that failed.
[[noreturn]] void RaiseException(const char* message);

}  // namespace gmem
