// A C++ program of the project that holds gmem: gmem.hpp's block() on a
// block no other process holds.
#include <gmem.hpp>

#include <algorithm>
#include <cstddef>
#include <cstdio>
#include <cstring>

int main() {
    const std::span<std::byte, gmem::block_size> bytes = gmem::block();
    if (std::any_of(bytes.begin(), bytes.end(), [](std::byte b) { return b != std::byte{0}; })) {
        std::puts("app: the block is not fresh");
        return 1;
    }
    static const char text[] = "written by app";
    std::memcpy(bytes.data() + 100, text, sizeof text);
    const auto* seen_by_c = static_cast<const char*>(GetBlock());
    if (static_cast<const void*>(seen_by_c) != bytes.data() || std::strcmp(seen_by_c + 100, text) != 0) {
        std::puts("app: the block did not keep what was written");
        return 1;
    }
    std::puts("app: a fresh block, written and read back");
    return 0;
}
