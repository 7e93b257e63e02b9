// gmem.hpp in one process: block() is GetBlock's block, at an address as
// aligned as gmem::block_alignment says; view<T>() lays a T at its start,
// and what one writes the other reads.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <iostream>
#include <type_traits>

#include <gmem.hpp>

namespace {

struct Layout {
    std::uint32_t counter;
    char text[12];
    alignas(64) std::uint64_t wide;  // over-aligned, as a cache line
};

const char* Verdict(bool good, const char* yes, const char* no) { return good ? yes : no; }

}  // namespace

int main() {
    auto bytes = gmem::block();
    static_assert(std::is_same_v<decltype(bytes), std::span<std::byte, 1000>>);
    const auto address = reinterpret_cast<std::uintptr_t>(bytes.data());
    std::cout << "block: " << bytes.size() << " bytes, "
              << Verdict(bytes.data() == GetBlock(), "GetBlock's", "not GetBlock's") << " address, "
              << Verdict(address % gmem::block_alignment == 0, "aligned", "misaligned") << " to "
              << gmem::block_alignment << "\n";

    Layout& layout = gmem::view<Layout>();
    const Layout& reader = gmem::view<const Layout>();
    std::cout << "view: " << Verdict(static_cast<void*>(&layout) == bytes.data(), "at", "not at")
              << " the block's start, " << Verdict(&reader == &layout, "one", "two") << " T, "
              << "counter " << layout.counter << " at first\n";

    layout.counter = 0x01020304;
    std::memcpy(layout.text, "written", 8);
    layout.wide = 42;
    std::uint32_t counter = 0;
    std::memcpy(&counter, bytes.data(), sizeof counter);
    std::cout << "bytes: counter " << Verdict(counter == 0x01020304, "as written", "changed")
              << ", text \"" << reinterpret_cast<const char*>(bytes.data() + 4) << "\", wide "
              << reader.wide << " at offset " << offsetof(Layout, wide) << "\n";
}
