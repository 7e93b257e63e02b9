// gmem_demo: the block's typical life across processes, told step by step.
//
//   A loads the library and writes; B loads it and reads A's bytes; A
//   leaves, B leaves; C then finds a fresh block of zeros.
//
// Each of A, B and C is a separate test_helper process in its hold role.
// With "--joiner PROGRAM", a test_helper built for another architecture (the 64-bit
// build beside the 32-bit one, say) joins as D while B holds the block.
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

#include "child_process.h"
#include "test_support.h"

namespace {

using gmem::support::ChildProcess;

bool failed = false;

void Say(const std::string& who, const std::string& what) {
    std::printf("%-2s %s\n", (who + ":").c_str(), what.c_str());
    std::fflush(stdout);
}

void Expect(bool ok, const std::string& what) {
    if (!ok) {
        std::printf("   UNEXPECTED: %s\n", what.c_str());
        failed = true;
    }
}

std::unique_ptr<ChildProcess> Join(const std::string& who, const std::string& program) {
    std::string loaded;
    auto holder = gmem::support::StartHolder(loaded, program);
    if (!holder) {
        Say(who, "could not start " + program);
        failed = true;
        return nullptr;
    }
    const bool ok = loaded.rfind("loaded ", 0) == 0;
    Say(who, "process " + holder->Request("pid") + " loads the library: " +
                 (ok ? "its view of the block is at " + loaded.substr(7) : loaded));
    Expect(ok, who + " could not load the library");
    return holder;
}

void Leave(const std::string& who, std::unique_ptr<ChildProcess>& holder) {
    std::string unloaded;
    const int status = gmem::support::EndHolder(holder, unloaded);
    Say(who, "unloads the library (" + unloaded + ") and ends");
    Expect(status == 0, who + " ended with status " + std::to_string(status));
}

}  // namespace

int main(int argc, char** argv) {
    gmem::support::StopIfMachineBlockIsHeld(argv[0]);
    std::string joiner;
    for (int i = 1; i + 1 < argc; ++i) {
        if (std::strcmp(argv[i], "--joiner") == 0) joiner = argv[i + 1];
    }
    const std::string holder_program = gmem::support::HelperProgram();
    const std::string message = "Hello from A";

    auto a = Join("A", holder_program);
    if (!a) return 1;
    const std::string a_zeros = a->Request("zeros");
    Say("A", "the new block holds " + a_zeros);
    Expect(a_zeros == "zeros", "A's fresh block is not all zero");
    a->Request("write 0 " + message);
    Say("A", "writes \"" + message + "\" at offset 0");

    auto b = Join("B", holder_program);
    if (!b) return 1;
    const std::string b_read = b->Request("read 0 " + std::to_string(message.size()));
    Say("B", "reads \"" + b_read + "\"");
    Expect(b_read == message, "B does not see A's bytes");
    b->Request("write 100 Hello from B");
    Say("B", "writes \"Hello from B\" at offset 100");
    const std::string a_read = a->Request("read 100 12");
    Say("A", "reads \"" + a_read + "\"");
    Expect(a_read == "Hello from B", "A does not see B's bytes");

    if (!joiner.empty()) {
        auto d = Join("D", joiner);
        if (d) {
            const std::string d_read = d->Request("read 0 " + std::to_string(message.size()));
            Say("D", "(another architecture) reads \"" + d_read + "\"");
            Expect(d_read == message, "D does not see A's bytes");
            Leave("D", d);
        }
    }

    Leave("A", a);
    const std::string kept = b->Request("read 0 " + std::to_string(message.size()));
    Say("B", "still holds the block and reads \"" + kept + "\"");
    Expect(kept == message, "the block did not outlive A");
    Leave("B", b);

    auto c = Join("C", holder_program);
    if (!c) return 1;
    const std::string c_zeros = c->Request("zeros");
    Say("C", "no one held the block, so C got a fresh one: " + c_zeros);
    Expect(c_zeros == "zeros", "C's block is not fresh");
    Leave("C", c);

    std::printf(failed ? "demo FAILED\n" : "demo done\n");
    return failed ? 1 : 0;
}
