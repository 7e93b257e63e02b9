// main() of the test programs that use the block: GoogleTest's, after the
// guard that keeps a run by hand off the block of the user's own programs.
#include <gtest/gtest.h>

#include "test_support.h"

int main(int argc, char** argv) {
    gmem::support::StopIfMachineBlockIsHeld(argv[0]);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
