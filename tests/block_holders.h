// Holder processes for the tests (test_helper hold): started, loaded, and
// sent away.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "child_process.h"

namespace gmem::testing {

using Holder = std::unique_ptr<support::ChildProcess>;

// A holder process that has loaded the library: this build's test_helper
// in its hold role by default, or `program` with `args` (another build's
// helper, or the hold role played as another user).
inline Holder Join(const std::string& program = support::SiblingProgram("test_helper"),
                   const std::vector<std::string>& args = {"hold"}) {
    Holder holder = support::ChildProcess::Start(program, args);
    EXPECT_TRUE(holder) << "cannot start " << program;
    if (holder) {
        const std::string answer = holder->Request("load");
        EXPECT_EQ(answer.rfind("loaded ", 0), 0u) << answer;
    }
    return holder;
}

// Unloads the library, ends the holder and checks it ended cleanly.
inline void Leave(Holder& holder) {
    EXPECT_EQ(holder->Request("unload"), "unloaded");
    holder->Send("exit");
    EXPECT_EQ(holder->Wait(), 0);
    holder.reset();
}

}  // namespace gmem::testing
