/* A C program that imports gmem.dll through its import library, as most
 * callers do: the loader loads the DLL before main runs. */
#include <stdio.h>
#include <string.h>

#include <gmem.h>

int main(void) {
    unsigned char* block = GetBlock();
    int zeros = 1;
    for (int i = 0; i < GMEM_BLOCK_SIZE; ++i) zeros &= block[i] == 0;
    printf("main ran: block %s\n", zeros ? "zeros" : "written");
    return 0;
}
