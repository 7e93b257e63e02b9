// block_holder processes for the tests: started, loaded, and sent away.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "child_process.h"

namespace gmem::testing {

using Holder = std::unique_ptr<support::ChildProcess>;

// A holder process that has loaded the library: block_holder by default,
// or `program` with `args` (another build's holder, or a wrapper that runs
// one as another user).
inline Holder Join(const std::string& program = support::SiblingProgram("block_holder"),
                   const std::vector<std::string>& args = {}) {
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
