/* A program of a gmem user, built against the installed tree. It takes the
 * block, which no one else holds during the test, counts its zero bytes,
 * fills it with a pattern, and reads the pattern back through a second
 * GetBlock call. */
#include <stdio.h>

#include <gmem.h>

static unsigned char pattern(int i) { return (unsigned char)(i * 7 + 3); }

int main(void) {
    unsigned char* block = GetBlock();
    if (block == NULL) {
        puts("consumer: no block");
        return 1;
    }
    int zeros = 0;
    for (int i = 0; i < GMEM_BLOCK_SIZE; ++i) zeros += block[i] == 0;
    for (int i = 0; i < GMEM_BLOCK_SIZE; ++i) block[i] = pattern(i);

    const unsigned char* again = GetBlock();
    int matching = 0;
    for (int i = 0; i < GMEM_BLOCK_SIZE; ++i) matching += again[i] == pattern(i);
    printf("consumer: %d of %d bytes zero at first, %d read back, %s address\n", zeros,
           GMEM_BLOCK_SIZE, matching, again == block ? "same" : "another");
    return 0;
}
