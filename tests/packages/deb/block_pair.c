/* One of two programs, of different architectures, holding the block of
 * the installed library (linked, so the loader finds it at start):
 *   block_pair TEXT
 * prints "sees <what the block holds>", writes TEXT at its start, prints
 * "wrote", and holds the block until a line (or the end) on its standard
 * input; then prints "sees <what it holds>" again and ends. */
#include <stdio.h>
#include <string.h>

#include <gmem.h>

static void PrintSeen(const char* block) {
    /* The texts are short; a fresh block is all zeros, so prints "sees ". */
    printf("sees %.32s\n", block);
    fflush(stdout);
}

int main(int argc, char** argv) {
    if (argc != 2 || strlen(argv[1]) >= 32) {
        fprintf(stderr, "usage: block_pair TEXT (under 32 bytes)\n");
        return 2;
    }
    char* block = (char*)GetBlock();
    if (block == NULL) {
        fprintf(stderr, "block_pair: no block\n");
        return 1;
    }
    PrintSeen(block);
    memcpy(block, argv[1], strlen(argv[1]) + 1);
    printf("wrote\n");
    fflush(stdout);
    char line[16];
    if (fgets(line, sizeof line, stdin) == NULL && ferror(stdin)) return 1;
    PrintSeen(block);
    return 0;
}
