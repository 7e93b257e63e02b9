// fork_holder: loads the library, then forks without exec. The parent
// answers commands first; once it has ended, the child answers them.
//
//   first line out: "forked <child pid>"
//   write OFF TEXT  -> "ok"          read OFF LEN -> the bytes
//   release         -> "released"    (unloads; the parent then ends)
//   exit            ends the child
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "library_loader.h"

namespace {

// Unbuffered, so the parent reads nothing meant for the child.
bool ReadLine(std::string& line) {
    line.clear();
    char c;
    while (read(STDIN_FILENO, &c, 1) == 1) {
        if (c == '\n') return true;
        line += c;
    }
    return !line.empty();
}

void Answer(const std::string& text) {
    const std::string line = text + "\n";
    if (write(STDOUT_FILENO, line.data(), line.size()) < 0) _exit(1);
}

// Serves commands until "release" (true) or the end of input (false).
bool Serve(gmem::support::LoadedLibrary& library, char* block) {
    std::string line;
    while (ReadLine(line)) {
        std::size_t offset = 0, length = 0;
        char text[GMEM_BLOCK_SIZE + 1] = {};
        if (std::sscanf(line.c_str(), "write %zu %1000[^\n]", &offset, text) == 2 &&
            offset + std::strlen(text) <= GMEM_BLOCK_SIZE) {
            std::memcpy(block + offset, text, std::strlen(text));
            Answer("ok");
        } else if (std::sscanf(line.c_str(), "read %zu %zu", &offset, &length) == 2 &&
                   offset + length <= GMEM_BLOCK_SIZE) {
            Answer(std::string(block + offset, length));
        } else if (line == "release") {
            library.Unload();
            Answer("released");
            return true;
        } else {
            Answer("bad command: " + line);
        }
    }
    return false;
}

}  // namespace

int main() {
    gmem::support::LoadedLibrary library;
    auto* block = static_cast<char*>(library.GetBlockEntry() ? library.GetBlockEntry()() : nullptr);
    if (block == nullptr) {
        Answer("failed to load");
        return 1;
    }
    // The child waits for the end of this pipe, which comes when the
    // parent has ended.
    int parent_alive[2];
    if (pipe2(parent_alive, O_CLOEXEC) != 0) return 1;
    const pid_t child = fork();
    if (child < 0) return 1;
    if (child == 0) {
        close(parent_alive[1]);
        char c;
        while (read(parent_alive[0], &c, 1) != 0) {
        }
        Serve(library, block);
        std::string line;
        while (ReadLine(line) && line != "exit") {
        }
        return 0;
    }
    close(parent_alive[0]);
    Answer("forked " + std::to_string(child));
    Serve(library, block);
    return 0;
}
