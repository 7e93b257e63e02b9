// gmem: shows and changes the shared block from the command line.
#include <cstdio>
#include <exception>

#include "command_line.h"

int main(int argc, char** argv) {
    try {
        return gmem::tool::Run(argc, argv);
    } catch (const std::exception& error) {
        std::fprintf(stderr, "gmem: %s\n", error.what());
    } catch (...) {
        std::fprintf(stderr, "gmem: unexpected failure\n");
    }
    return 1;
}
