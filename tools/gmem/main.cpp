// gmem: shows and changes the shared block from the command line. It loads
// the library at run time as any holder does, so the block lives while it
// runs.
#include <cstdio>
#include <cstring>
#include <exception>
#include <string>
#include <vector>

#include <gmem.h>

#include "command_line.h"
#include "hex_format.h"
#include "library_loader.h"
#include "output.h"
#include "usage.h"
#include "watch.h"

namespace {

using gmem::support::LoadedLibrary;
using gmem::tool::Action;
using gmem::tool::Command;
using gmem::tool::PutOut;

constexpr int kOk = 0;
constexpr int kNoBlock = 1;
constexpr int kUsage = 2;

int Fail(int status, const std::string& message) {
    std::fprintf(stderr, "gmem: %s\n", message.c_str());
    return status;
}

int OnBlock(const Command& command, unsigned char* block) {
    switch (command.action) {
    case Action::kDump:
        return PutOut(gmem::tool::FormatDump(block, GMEM_BLOCK_SIZE))
                   ? kOk
                   : Fail(kNoBlock, "cannot write the output");
    case Action::kWatch:
        return gmem::tool::Watch(block);
    case Action::kWrite:
        std::memcpy(block + command.offset, command.bytes.data(), command.bytes.size());
        return kOk;
    case Action::kFill:
        std::memset(block, command.bytes[0], GMEM_BLOCK_SIZE);
        return kOk;
    default:
        return Fail(kUsage, "nothing to do on the block");
    }
}

int Run(const std::vector<std::string>& args) {
    const gmem::tool::ParsedCommand parsed = gmem::tool::ParseCommandLine(args);
    if (!parsed.ok) {
        std::fprintf(stderr, "gmem: %s\nTry 'gmem --help' for more information.\n", parsed.error.c_str());
        return kUsage;
    }
    const Command& command = parsed.command;
    if (command.action == Action::kHelp) return PutOut(gmem::tool::UsageText()) ? kOk : kNoBlock;
    if (command.action == Action::kVersion) return PutOut(gmem::tool::VersionText()) ? kOk : kNoBlock;

    // By its bare name: found beside gmem.exe on Windows, and through the
    // run path ($ORIGIN, $ORIGIN/../lib once installed) on Linux.
    const std::string name = LoadedLibrary::DefaultName();
    LoadedLibrary library(name);
    if (!library.Loaded()) return Fail(kNoBlock, "cannot load " + name + ": " + library.Error());
    const GetBlockFunction get_block = library.GetBlockEntry();
    if (get_block == nullptr) return Fail(kNoBlock, name + " has no GetBlock");
    auto* block = static_cast<unsigned char*>(get_block());
    if (block == nullptr) return Fail(kNoBlock, name + " could not set the block up");
    return OnBlock(command, block);
}

}  // namespace

int main(int argc, char** argv) {
    try {
        return Run(std::vector<std::string>(argv + 1, argv + argc));
    } catch (const std::exception& error) {
        return Fail(kNoBlock, error.what());
    } catch (...) {
        return Fail(kNoBlock, "unexpected failure");
    }
}
