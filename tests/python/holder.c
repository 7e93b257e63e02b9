/* holder: a C program that holds the block while the Python tests run, built
 * against the installed tree with pkg-config. It prints "ready" once the
 * block is there (the loader set it up before main), then answers commands
 * on standard input, one a line, until "exit" or the end of the input:
 *   write OFF HEX   the bytes HEX (two hex digits each) at OFF  -> "ok"
 *   read OFF LEN    LEN bytes from OFF                          -> their hex
 * and "error" for anything else. OFF and LEN are decimal. */
#include <stdio.h>
#include <string.h>

#include <gmem.h>

int main(void) {
    unsigned char* block = GetBlock();
    if (block == NULL) return 1;
    puts("ready");
    fflush(stdout);
    char line[2 * GMEM_BLOCK_SIZE + 64];
    while (fgets(line, sizeof line, stdin) != NULL) {
        unsigned offset = 0, length = 0;
        char hex[2 * GMEM_BLOCK_SIZE + 1];
        if (sscanf(line, "write %u %2000s", &offset, hex) == 2 && strlen(hex) % 2 == 0 &&
            offset + strlen(hex) / 2 <= GMEM_BLOCK_SIZE) {
            for (size_t i = 0; hex[2 * i] != '\0'; ++i) {
                unsigned byte = 0;
                sscanf(hex + 2 * i, "%2x", &byte);
                block[offset + i] = (unsigned char)byte;
            }
            puts("ok");
        } else if (sscanf(line, "read %u %u", &offset, &length) == 2 &&
                   offset + length <= GMEM_BLOCK_SIZE) {
            for (unsigned i = 0; i < length; ++i) printf("%02x", block[offset + i]);
            putchar('\n');
        } else if (strcmp(line, "exit\n") == 0) {
            break;
        } else {
            puts("error");
        }
        fflush(stdout);
    }
    return 0;
}
