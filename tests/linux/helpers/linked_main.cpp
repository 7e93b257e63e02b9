// A program that needs the library from its start: linked against
// libgmem.so.1 directly, or (USES_GMEM_THROUGH_DEPENDENCY) only through
// libgmem_uses_gmem.so, or (GMEM_AFTER_LIMIT) through
// libgmem_after_limit.so, whose other dependency lowers the limit
// GMEM_TEST_LIMIT names before the library's constructor runs. Prints
// "main ran" and whether it has a block.
#include <cstdio>

#ifdef USES_GMEM_THROUGH_DEPENDENCY
extern "C" void* UsesGmemBlock();
#define BLOCK() UsesGmemBlock()
#elif defined(GMEM_AFTER_LIMIT)
#include <dlfcn.h>
#include <gmem.h>
#define BLOCK() reinterpret_cast<GetBlockFunction>(dlsym(RTLD_DEFAULT, "GetBlock"))()
#else
#include <gmem.h>
#define BLOCK() GetBlock()
#endif

int main() {
    std::printf("main ran\n");
    std::printf("%s\n", BLOCK() != nullptr ? "block" : "no block");
    return 0;
}
