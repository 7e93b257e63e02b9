/* A C program of the project that holds gmem, named like one of gmem's
 * own programs. */
#include <gmem.h>
#include <stdio.h>

int main(void) {
    if (GetBlock() == NULL) {
        puts("test_helper: no block");
        return 1;
    }
    puts("test_helper: GetBlock gave a block");
    return 0;
}
