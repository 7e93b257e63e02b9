// A program that loads and frees the DLL over and over, as a plug-in host
// might: every load must work, and none may keep a TLS slot (Windows has
// about a thousand per process; running out aborts the next load).
#include <windows.h>

#include <gtest/gtest.h>
#include <gmem.h>

#include "process_resources.h"

namespace {

using gmem::testing::LowestFreeTlsSlot;

TEST(ReloadTest, LoadingAndFreeingMoreTimesThanThereAreTlsSlotsKeepsWorking) {
    constexpr int kCycles = 1200;  // beyond the 1088 slots of a process
    HMODULE first = LoadLibraryA("gmem.dll");  // the loader's own first-load work
    ASSERT_NE(first, nullptr);
    FreeLibrary(first);
    const DWORD slot_before = LowestFreeTlsSlot();

    for (int cycle = 0; cycle < kCycles; ++cycle) {
        HMODULE library = LoadLibraryA("gmem.dll");
        ASSERT_NE(library, nullptr) << "load " << cycle << " failed: " << GetLastError();
        const auto get_block =
            reinterpret_cast<GetBlockFunction>(reinterpret_cast<void*>(GetProcAddress(library, "GetBlock")));
        ASSERT_NE(get_block, nullptr);
        auto* block = static_cast<volatile unsigned char*>(get_block());
        ASSERT_NE(block, nullptr) << "load " << cycle;
        // No one else holds it, so every load starts from zeros.
        ASSERT_EQ(block[0], 0) << "load " << cycle << " saw the previous load's byte";
        block[0] = 0x5A;
        ASSERT_TRUE(FreeLibrary(library));
    }
    EXPECT_EQ(LowestFreeTlsSlot(), slot_before) << "TLS slots were lost";
}

}  // namespace
