/* floor_calls bare-alone|bare-joining|protocol-alone|protocol-joining N
 *
 * The system calls of one load's block, made in a loop with no loader and
 * no library around them, N times; prints the seconds of each cycle on a
 * line of its own. What a load can cost at least, beside which
 * load_ratios.py puts the load figures:
 *   bare-alone        shm_open creating the object exclusively, ftruncate,
 *                     mmap, a write, munmap, close, shm_unlink (the plain C
 *                     library's cycle with no holder)
 *   bare-joining      shm_open failing with EEXIST, shm_open, mmap, a
 *                     write, munmap, close (its cycle beside a holder)
 *   protocol-alone    the fewest calls a holder count over OFD locks that
 *                     survives a killed holder makes alone: shm_open, the
 *                     lock query, the exclusive lock, the look (fstat),
 *                     the size (posix_fallocate), the conversion to shared,
 *                     mmap, a write, munmap, the conversion to exclusive,
 *                     shm_unlink, close
 *   protocol-joining  the same beside a holder: shm_open, the lock query,
 *                     the shared lock, the look, mmap, a write, munmap,
 *                     the unlock, the exclusive try (refused), close
 * In the joining modes the holder is another open description of the
 * object in this process, with its shared lock. Nothing here is the
 * library's code: a bound, not a copy. */
#define _GNU_SOURCE /* the F_OFD_ commands */
#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <gmem.h>

#include "block_layout.h"

static char name[32];

static double Now(void) {
    struct timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    return (double)now.tv_sec + (double)now.tv_nsec * 1e-9;
}

/* The lock's type after the call (the lock found, for F_OFD_GETLK); -1 on
 * failure. */
static int Lock(int fd, int command, short type) {
    struct flock lock = gmem_holder_lock(type);
    return fcntl(fd, command, &lock) == 0 ? lock.l_type : -1;
}

static int MapAndWrite(int fd) {
    void* view = mmap(NULL, GMEM_BLOCK_SIZE, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    if (view == MAP_FAILED) return 0;
    *(volatile unsigned char*)view = 1;
    return munmap(view, GMEM_BLOCK_SIZE) == 0;
}

static int BareAlone(void) {
    const int fd = shm_open(name, O_RDWR | O_CREAT | O_EXCL, S_IRUSR | S_IWUSR);
    if (fd < 0) return 0;
    const int ok = ftruncate(fd, GMEM_BLOCK_SIZE) == 0 && MapAndWrite(fd);
    return close(fd) == 0 && shm_unlink(name) == 0 && ok;
}

static int BareJoining(void) {
    if (shm_open(name, O_RDWR | O_CREAT | O_EXCL, S_IRUSR | S_IWUSR) >= 0 || errno != EEXIST) return 0;
    const int fd = shm_open(name, O_RDWR, 0);
    if (fd < 0) return 0;
    const int ok = MapAndWrite(fd);
    return close(fd) == 0 && ok;
}

static int ProtocolAlone(void) {
    const int fd = shm_open(name, O_RDWR | O_CREAT, S_IRUSR | S_IWUSR);
    if (fd < 0) return 0;
    struct stat st;
    const int ok = Lock(fd, F_OFD_GETLK, F_WRLCK) == F_UNLCK && Lock(fd, F_OFD_SETLK, F_WRLCK) >= 0 &&
                   fstat(fd, &st) == 0 && posix_fallocate(fd, 0, GMEM_BLOCK_SIZE) == 0 &&
                   Lock(fd, F_OFD_SETLK, F_RDLCK) >= 0 && MapAndWrite(fd) &&
                   Lock(fd, F_OFD_SETLK, F_WRLCK) >= 0 && shm_unlink(name) == 0;
    return close(fd) == 0 && ok;
}

static int ProtocolJoining(void) {
    const int fd = shm_open(name, O_RDWR | O_CREAT, S_IRUSR | S_IWUSR);
    if (fd < 0) return 0;
    struct stat st;
    const int ok = Lock(fd, F_OFD_GETLK, F_WRLCK) == F_RDLCK && Lock(fd, F_OFD_SETLK, F_RDLCK) >= 0 &&
                   fstat(fd, &st) == 0 && MapAndWrite(fd) && Lock(fd, F_OFD_SETLK, F_UNLCK) >= 0 &&
                   Lock(fd, F_OFD_SETLK, F_WRLCK) < 0 && errno == EAGAIN;
    return close(fd) == 0 && ok;
}

int main(int argc, char** argv) {
    static const struct {
        const char* mode;
        int (*cycle)(void);
        int joining;
    } kModes[] = {{"bare-alone", BareAlone, 0},
                  {"bare-joining", BareJoining, 1},
                  {"protocol-alone", ProtocolAlone, 0},
                  {"protocol-joining", ProtocolJoining, 1}};
    const int count = argc == 3 ? atoi(argv[2]) : 0;
    for (size_t m = 0; m < sizeof kModes / sizeof kModes[0]; ++m) {
        if (count <= 0 || strcmp(argv[1], kModes[m].mode) != 0) continue;
        snprintf(name, sizeof name, "/gmem-floor-%ld", (long)getpid());
        int holder = -1;
        if (kModes[m].joining) {
            holder = shm_open(name, O_RDWR | O_CREAT | O_EXCL, S_IRUSR | S_IWUSR);
            if (holder < 0 || ftruncate(holder, GMEM_BLOCK_SIZE) != 0 || Lock(holder, F_OFD_SETLK, F_RDLCK) < 0) {
                perror("floor_calls: the holder");
                return 1;
            }
        }
        int ok = kModes[m].cycle(); /* one to warm up */
        double* seconds = malloc(sizeof(double) * (size_t)count);
        for (int i = 0; ok && seconds != NULL && i < count; ++i) {
            const double begin = Now();
            ok = kModes[m].cycle();
            seconds[i] = Now() - begin;
        }
        if (holder >= 0) shm_unlink(name);
        if (!ok || seconds == NULL) {
            perror("floor_calls: a cycle failed");
            return 1;
        }
        for (int i = 0; i < count; ++i) printf("%.9f\n", seconds[i]);
        free(seconds);
        return 0;
    }
    fputs("usage: floor_calls bare-alone|bare-joining|protocol-alone|protocol-joining N\n", stderr);
    return 2;
}
