// A plug-in that links the library: loaded with dlopen while the block is
// refused, its GetBlock returns null, and gmem.hpp throws.
#include <cstdint>
#include <string>

#include <gmem.hpp>

namespace {
thread_local std::string message;

const char* Caught(const char* call, const gmem::block_error& error) {
    message = std::string(call) + ": " + error.what();
    return message.c_str();
}
}  // namespace

// What gmem::block() and gmem::view<T>() did: "... a block" or what they threw.
extern "C" __attribute__((visibility("default"))) const char* TryBlock() {
    try {
        gmem::block();
        return "block(): a block";
    } catch (const gmem::block_error& error) {
        return Caught("block()", error);
    }
}

extern "C" __attribute__((visibility("default"))) const char* TryView() {
    try {
        gmem::view<std::uint64_t>() = 1;
        return "view(): a block";
    } catch (const gmem::block_error& error) {
        return Caught("view()", error);
    }
}
