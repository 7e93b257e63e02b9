// libgmem_uses_gmem.so: a library of some program's own that needs libgmem.so.1.
#include <gmem.h>

extern "C" __attribute__((visibility("default"))) void* UsesGmemBlock() { return GetBlock(); }
