// What gmem's commands do. dump, watch and status look at the block
// without holding it; write and fill load the library as any holder does,
// and only when another process holds the block, so that what they write
// outlives gmem; hold keeps the block until Ctrl-C, or while a command runs.
#include <cstdio>
#include <cstring>
#include <exception>
#include <string>
#include <vector>

#include <gmem.h>

#include "block_look.h"
#include "command_line.h"
#include "hex_format.h"
#include "loaded_library.h"
#include "output.h"
#include "run_program.h"
#include "status.h"
#include "terminal.h"
#include "watch.h"

namespace gmem::tool {

using observer::BlockPlace;
using observer::OtherHolders;

namespace {

constexpr int kOk = 0;
constexpr int kNoBlock = 1;
constexpr int kUsage = 2;
constexpr int kRefusedBlock = 3;  // status only

int Fail(int status, const std::string& message) {
    std::fprintf(stderr, "gmem: %s\n", message.c_str());
    return status;
}

int UsageError(const std::string& message) {
    std::fprintf(stderr, "gmem: %s\nTry 'gmem --help' for more information.\n", message.c_str());
    return kUsage;
}

int Print(const std::string& text) { return PutOut(text) ? kOk : Fail(kNoBlock, OutputFailure()); }

std::string NoBlockMessage() {
    return "no block: no process holds it now (" + BlockPlace() + " does not exist)";
}

// The block as it is, for dump and watch; false, with the exit status in
// `status`, when there is none to show.
bool Look(BlockLook& look, int& status) {
    look = LookAtBlock();
    if (look.state == BlockState::kAbsent) status = Fail(kNoBlock, NoBlockMessage());
    else if (look.state == BlockState::kUnreadable) status = Fail(kNoBlock, look.problem);
    else return true;
    return false;
}

}  // namespace

int RunDump(const Command&) {
    BlockLook look;
    int status = kOk;
    if (!Look(look, status)) return status;
    if (look.state == BlockState::kNoLiveHolder) {
        Fail(kOk, "no live holder: these bytes are what the last one left; the next loader starts from zeros");
    }
    return Print(FormatDump(look.bytes.data(), GMEM_BLOCK_SIZE));
}

// 0: a block the library would use; 1: none; 3: one it would refuse.
int RunStatus(const Command&) {
    BlockVerdict verdict = BlockVerdict::kNone;
    const std::string report = StatusReport(verdict);
    const int status = Print(report);
    if (status != kOk) return status;
    switch (verdict) {
    case BlockVerdict::kNone:
        return kNoBlock;
    case BlockVerdict::kRefused:
        return kRefusedBlock;
    case BlockVerdict::kUsable:
        break;
    }
    return kOk;
}

namespace {

// The library loaded and its block, held while this lives.
struct HeldBlock {
    LoadedLibrary library{LoadedLibrary::DefaultName()};
    unsigned char* block = nullptr;
    std::string error;

    HeldBlock() {
        // By its bare name: found beside gmem.exe on Windows, and through the
        // run path ($ORIGIN, $ORIGIN/../lib once installed) on Linux.
        const std::string name = LoadedLibrary::DefaultName();
        if (!library.Loaded()) {
            error = "cannot load " + name + ": " + library.Error();
            return;
        }
        const GetBlockFunction get_block = library.GetBlockEntry();
        if (get_block == nullptr) {
            error = name + " has no GetBlock";
            return;
        }
        block = static_cast<unsigned char*>(get_block());
        if (block == nullptr) error = name + " could not set the block up";
    }
};

}  // namespace

// write and fill: only into a block that another process holds, since the
// block goes with its last holder. The look first keeps gmem from making
// a block (or, on Linux, resetting what a dead holder left) only to drop it.
int RunChange(const Command& command) {
    const BlockLook look = LookAtBlock();
    const std::string nothing = "; nothing was written (gmem hold keeps a block to write into)";
    switch (look.state) {
    case BlockState::kAbsent:
        return Fail(kNoBlock, NoBlockMessage() + ", and a write would go when gmem ends" + nothing);
    case BlockState::kNoLiveHolder:
        return Fail(kNoBlock, "the block has no live holder, and the next loader starts from zeros" + nothing);
    case BlockState::kUnreadable:
        return Fail(kNoBlock, look.problem);
    case BlockState::kHeld:
        break;
    }
    const HeldBlock held;
    if (held.block == nullptr) return Fail(kNoBlock, held.error);
    const int others = OtherHolders(held.block);
    if (others < 0) return Fail(kNoBlock, "cannot tell whether another process holds the block" + nothing);
    if (others == 0) return Fail(kNoBlock, "no other process holds the block now (its last holder just left)" + nothing);
    if (command.name == "write") {
        std::memcpy(held.block + command.offset, command.bytes.data(), command.bytes.size());
    } else {
        std::memset(held.block, command.bytes[0], GMEM_BLOCK_SIZE);
    }
    return kOk;
}

// The handlers first: a shell that starts gmem in the background of a
// script gives it SIGINT ignored, and a signal before the handlers would be
// lost. The look first keeps the line true: a new block, or the one that
// was there.
int RunHold(const Command& command) {
    CatchInterrupt();
    const BlockLook before = LookAtBlock();
    const HeldBlock held;
    if (held.block == nullptr) return Fail(kNoBlock, held.error);
    if (!command.program.empty()) {
        std::string error;
        const int status = RunCommandToEnd(command.program, error);
        if (!error.empty()) Fail(kOk, error);
        return status;
    }
    const std::string what = before.state == BlockState::kHeld ? "the block" : "a new block of zeros";
    if (!PutOut("gmem: holding " + what + " (" + BlockPlace() + ") until Ctrl-C\n")) {
        return Fail(kNoBlock, OutputFailure());
    }
    WaitForInterrupt();
    return kOk;
}

int RunHelp(const Command& command) {
    return Print(command.topic.empty() ? UsageText() : CommandHelp(command.topic));
}

int RunVersion(const Command&) { return Print(VersionText()); }

int RunWatch(const Command&) {
    BlockLook look;
    int status = kOk;
    return Look(look, status) ? Watch(look) : status;
}

int Run(int argc, char** argv) {
    ParsedCommand parsed = ParseCommandLine(std::vector<std::string>(argv + 1, argv + argc));
    if (!parsed.ok) return UsageError(parsed.error);
    Command& command = parsed.command;
    if (command.text_argument >= 0) {
        // The text's bytes as this platform gives them, checked again for size.
        const int index = command.text_argument + 1;
        std::string error;
        if (!TextArgumentBytes(index, argc, argv[index], command.bytes, error)) return UsageError(error);
        error = FitError(command.offset, command.bytes.size());
        if (!error.empty()) return UsageError(error);
    }
    return command.run(command);
}

}  // namespace gmem::tool
