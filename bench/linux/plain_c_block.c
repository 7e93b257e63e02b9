/* The plain C version of the library, the baseline of the load figures:
 * GetBlock over the bare calls, with no holder count. When loaded it makes
 * the object if there is none (shm_open creating it exclusively,
 * ftruncate) or else joins the one a holder keeps (a failed exclusive
 * create, then shm_open), and maps it; when unloaded it unmaps and closes
 * it, and removes the name only if it made it. Built as libgmem.so.1 in a
 * directory of its own, so that the same hosts load it in place of
 * libgmem.
 *
 * Built with GMEM_PLAIN_C_OWN_BLOCK, each process names an object of its
 * own (its process id in the name), so every load makes and removes one:
 * the bare calls of making a block, which a crowd of loads can make at
 * once without a holder count (on one shared name, a joiner's write before
 * its maker's ftruncate would be a SIGBUS). */
#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <sys/mman.h>
#include <unistd.h>

#include <gmem.h>

static int block_fd = -1;
static int made_it = 0;
static void* block_view = NULL;
static char block_name[32];

__attribute__((constructor)) static void Attach(void) {
#ifdef GMEM_PLAIN_C_OWN_BLOCK
    snprintf(block_name, sizeof block_name, "/Gmem-plain-%u-%d", (unsigned)geteuid(), (int)getpid());
#else
    snprintf(block_name, sizeof block_name, "/Gmem-plain-%u", (unsigned)geteuid());
#endif
    block_fd = shm_open(block_name, O_RDWR | O_CREAT | O_EXCL, S_IRUSR | S_IWUSR);
    if (block_fd >= 0) {
        made_it = 1;
        if (ftruncate(block_fd, GMEM_BLOCK_SIZE) != 0) return;
    } else if (errno == EEXIST) {
        block_fd = shm_open(block_name, O_RDWR, 0);
    }
    if (block_fd < 0) return;
    void* view = mmap(NULL, GMEM_BLOCK_SIZE, PROT_READ | PROT_WRITE, MAP_SHARED, block_fd, 0);
    if (view != MAP_FAILED) block_view = view;
}

__attribute__((destructor)) static void Detach(void) {
    if (block_view != NULL) munmap(block_view, GMEM_BLOCK_SIZE);
    if (block_fd >= 0) close(block_fd);
    if (made_it) shm_unlink(block_name);
}

void* GetBlock(void) { return block_view; }
