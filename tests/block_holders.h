// Holder processes for the tests (test_helper hold): started, loaded, and
// sent away.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "child_process.h"
#include "test_support.h"

namespace gmem::testing {

using Holder = std::unique_ptr<support::ChildProcess>;

// A holder process that has loaded the library: this build's test_helper
// in its hold role by default, or `program` with `args` (another build's
// helper, or the hold role played as another user).
inline Holder Join(const std::string& program = support::HelperProgram(),
                   const std::vector<std::string>& args = {"hold"}) {
    std::string loaded;
    Holder holder = support::StartHolder(loaded, program, args);
    EXPECT_TRUE(holder) << "cannot start " << program;
    if (holder) {
        EXPECT_EQ(loaded.rfind("loaded ", 0), 0u) << loaded;
    }
    return holder;
}

// Unloads the library, ends the holder and checks it ended cleanly.
inline void Leave(Holder& holder) {
    std::string unloaded;
    EXPECT_EQ(support::EndHolder(holder, unloaded), 0);
    EXPECT_EQ(unloaded, "unloaded");
}

}  // namespace gmem::testing
