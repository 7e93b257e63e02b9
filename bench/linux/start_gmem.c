/* start_gmem: a C program linked with libgmem.so.1. It takes the block,
 * touches a byte of it and exits: its whole run, spawned, is what the
 * library adds to a program's start against start_bare. */
#include <gmem.h>

int main(void) {
    volatile unsigned char* block = GetBlock();
    if (block == 0) return 1;
    block[0] = 1;
    return 0;
}
