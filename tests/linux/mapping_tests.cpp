// How a load maps the block: its page is in the process's page table by
// the time GetBlock hands the address out, mapped by the library's own
// read, so a program's first write takes no fault (a write fault would wait
// on the page's lock, which a crowd of loads queues and sleeps on).
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <cstdint>
#include <string>

#include "block_holders.h"
#include "child_process.h"
#include "library_loader.h"

namespace {

using gmem::support::ChildProcess;
using gmem::support::LoadedLibrary;

// Whether the page holding `address` is in this process's page table
// (bit 63 of its /proc/self/pagemap entry), read without touching it;
// -1 if the entry cannot be read.
int PagePresent(const void* address) {
    const int fd = open("/proc/self/pagemap", O_RDONLY | O_CLOEXEC);
    if (fd < 0) return -1;
    const auto page = static_cast<std::uint64_t>(sysconf(_SC_PAGESIZE));
    const auto offset = static_cast<off_t>(reinterpret_cast<std::uintptr_t>(address) / page * sizeof(std::uint64_t));
    std::uint64_t entry = 0;
    const bool read_whole = pread(fd, &entry, sizeof entry, offset) == static_cast<ssize_t>(sizeof entry);
    close(fd);
    if (!read_whole) return -1;
    return static_cast<int>(entry >> 63);
}

// Exit codes of the child below.
enum : int { kMapped = 0, kNotMapped = 1, kNoBlock = 2, kNoPagemap = 3 };

// Alone (the block made) and beside a holder (joined).
class MappingTest : public ::testing::TestWithParam<bool> {};

TEST_P(MappingTest, TheBlocksPageIsMappedWhenGetBlockReturns) {
    gmem::testing::Holder holder;
    if (GetParam()) {
        holder = gmem::testing::Join();
        ASSERT_TRUE(holder);
    }
    auto child = ChildProcess::Fork([](const gmem::support::ParentLink&) {
        LoadedLibrary library;
        const GetBlockFunction get_block = library.Loaded() ? library.GetBlockEntry() : nullptr;
        const void* block = get_block != nullptr ? get_block() : nullptr;
        if (block == nullptr) return static_cast<int>(kNoBlock);
        switch (PagePresent(block)) {
        case 1: return static_cast<int>(kMapped);
        case 0: return static_cast<int>(kNotMapped);
        default: return static_cast<int>(kNoPagemap);
        }
    });
    ASSERT_TRUE(child);
    EXPECT_EQ(child->Wait(), kMapped) << "1: not in the page table; 2: no block; 3: pagemap unreadable";
    if (holder) gmem::testing::Leave(holder);
}

INSTANTIATE_TEST_SUITE_P(Loads, MappingTest, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& info) {
                             return info.param ? std::string("BesideAHolder") : std::string("Alone");
                         });

}  // namespace
