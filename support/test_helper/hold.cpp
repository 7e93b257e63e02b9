// test_helper hold: one process that holds the shared block on command.
//
// Commands, one answer line each (main.cpp has the protocol):
//   load              loads the library   -> "loaded <address>" | "failed <reason>"
//   unload            unloads it once     -> "unloaded"
//   get               calls GetBlock      -> "<address>"
//   write OFF TEXT    copies TEXT there   -> "ok"
//   read OFF LEN      reads LEN bytes     -> the bytes as text
//   fill BYTE         sets all 1000 bytes -> "ok"
//   zeros             checks the block    -> "zeros" | "nonzero <count>"
//   threads N         starts, ends N      -> "threads <address>"
//   pid               process id          -> "<pid>"
//   exit              ends the process, unloading every load first
//   end               ends the process with the library still loaded
//                     (no answer; the system unloads it as the process ends)
// Offsets and lengths are decimal; "get" after every unload must be
// preceded by a new "load".
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "child_process.h"
#include "library_loader.h"
#include "roles.h"

namespace {

using gmem::support::LoadedLibrary;

std::string AddressText(const void* address) {
    char text[32];
    std::snprintf(text, sizeof text, "%p", address);
    return text;
}

class Holder {
public:
    std::string Execute(const std::string& line) {
        std::istringstream in(line);
        std::string command;
        in >> command;
        if (command == "load") return Load();
        if (command == "unload") return Unload();
        if (command == "pid") return std::to_string(gmem::support::CurrentProcessId());
        unsigned char* block = Block();
        if (command == "get") return AddressText(block);
        if (block == nullptr) return "no block";
        std::size_t offset = 0, length = 0;
        if (command == "write" && in >> offset) {
            std::string text;
            std::getline(in >> std::ws, text);
            if (offset + text.size() > GMEM_BLOCK_SIZE) return "out of range";
            std::memcpy(block + offset, text.data(), text.size());
            return "ok";
        }
        if (command == "read" && in >> offset >> length) {
            if (offset + length > GMEM_BLOCK_SIZE) return "out of range";
            return std::string(reinterpret_cast<char*>(block) + offset, length);
        }
        if (command == "fill" && in >> length) {
            std::memset(block, static_cast<int>(length), GMEM_BLOCK_SIZE);
            return "ok";
        }
        if (command == "zeros") {
            int nonzero = 0;
            for (int i = 0; i < GMEM_BLOCK_SIZE; ++i) nonzero += block[i] != 0;
            return nonzero == 0 ? "zeros" : "nonzero " + std::to_string(nonzero);
        }
        if (command == "threads" && in >> length) return Threads(length);
        return "bad command: " + line;
    }

private:
    std::string Load() {
        auto library = std::make_unique<LoadedLibrary>();
        if (!library->Loaded()) return "failed " + library->Error();
        if (library->GetBlockEntry() == nullptr) return "failed no GetBlock export";
        libraries_.push_back(std::move(library));
        return "loaded " + AddressText(Block());
    }

    std::string Unload() {
        if (libraries_.empty()) return "not loaded";
        libraries_.pop_back();
        return "unloaded";
    }

    unsigned char* Block() const {
        if (libraries_.empty()) return nullptr;
        return static_cast<unsigned char*>(libraries_.back()->GetBlockEntry()());
    }

    // Threads that start and end while the library is loaded; answers the
    // address GetBlock gives afterwards.
    std::string Threads(std::size_t count) {
        std::vector<std::thread> threads;
        for (std::size_t i = 0; i < count; ++i) threads.emplace_back([] {});
        for (std::thread& thread : threads) thread.join();
        return "threads " + AddressText(Block());
    }

    std::vector<std::unique_ptr<LoadedLibrary>> libraries_;
};

}  // namespace

namespace gmem::test_helper {

int Hold(int, char**) {
    Holder holder;
    std::string line;
    while (ReadCommand(line)) {
        if (line == "exit") break;
        // exit() runs no destructor of this function's locals: the
        // libraries stay loaded until the process itself goes.
        if (line == "end") std::exit(0);
        Answer(holder.Execute(line));
    }
    return 0;
}

}  // namespace gmem::test_helper
