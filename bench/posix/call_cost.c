/* call_cost [ROUNDS]
 *
 * What each system call of the Linux holder count beyond the bare floor
 * costs by itself, outside any library. Every round walks the two paths of
 * the protocol (shared_block/linux/holder_count.cpp) with the bare calls,
 * timing each call alone with CLOCK_MONOTONIC:
 *   alone  a fresh object: geteuid, shm_open, F_OFD_GETLK (no lock seen),
 *          F_OFD_SETLK exclusive, fstat, getrlimit, posix_fallocate, the
 *          downgrade to shared, mmap + a first write + munmap, the unlock,
 *          the exclusive try (taken), fstat, shm_unlink, close;
 *   join   the same object held through another description with a
 *          shared lock (opened in this process: OFD locks belong to the
 *          description, so two of them conflict as two processes'): shm_open, F_OFD_GETLK (shared seen),
 *          F_OFD_SETLK shared, fstat, mmap + write + munmap, the unlock,
 *          the exclusive try (refused), close;
 * and, for the floor, shm_open of a held object without O_CREAT, ftruncate
 * on a fresh object in place of posix_fallocate (then mmap + write + munmap,
 * whose write now allocates the page), and close of a description that
 * never locked.
 * Prints the median nanoseconds of each call over ROUNDS rounds (default
 * 2000, after 50 for warm-up), less the clock's own cost, one a line.
 * Run it in a /dev/shm of its own: bash scripts/private-shm.sh call_cost */
#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <gmem.h>

enum {
    kGeteuid,
    kShmOpenCreate,
    kGetlkAlone,
    kSetlkExclusive,
    kFstatAlone,
    kGetrlimit,
    kFallocate,
    kDowngrade,
    kMapWriteUnmapAlone,
    kUnlockAlone,
    kTryTaken,
    kFstatRelease,
    kUnlink,
    kCloseLocked,
    kShmOpenJoin,
    kGetlkShared,
    kSetlkShared,
    kFstatJoin,
    kMapWriteUnmapJoin,
    kUnlockJoin,
    kTryRefused,
    kCloseJoin,
    kShmOpenFloorJoin,
    kFtruncate,
    kMapWriteUnmapFloor,
    kCloseUnlocked,
    kCalls
};

static const char* const kLabels[kCalls] = {
    "geteuid",
    "shm_open, creating",
    "F_OFD_GETLK, no lock seen",
    "F_OFD_SETLK exclusive",
    "fstat (alone)",
    "getrlimit(RLIMIT_FSIZE)",
    "posix_fallocate 1000 bytes",
    "F_OFD_SETLK shared, the downgrade",
    "mmap + first write + munmap (alone)",
    "F_OFD_SETLK unlock (alone)",
    "F_OFD_SETLK exclusive try, taken",
    "fstat (release)",
    "shm_unlink",
    "close, the exclusive lock held",
    "shm_open, joining",
    "F_OFD_GETLK, shared lock seen",
    "F_OFD_SETLK shared, joining",
    "fstat (join)",
    "mmap + first write + munmap (join)",
    "F_OFD_SETLK unlock (join)",
    "F_OFD_SETLK exclusive try, refused",
    "close (join)",
    "shm_open, joining without O_CREAT (the floor's)",
    "ftruncate 1000 bytes (the floor's)",
    "mmap + first write + munmap after ftruncate (the floor's)",
    "close, never locked (the floor's)",
};

static long long Now(void) {
    struct timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    return (long long)now.tv_sec * 1000000000LL + now.tv_nsec;
}

static long long* samples[kCalls];
static long long start;
static int round_index;

/* TIMED(k, call): times `call` alone as sample k of this round. */
#define TIMED(k, call)                              \
    do {                                            \
        start = Now();                              \
        call;                                       \
        samples[k][round_index] = Now() - start;    \
    } while (0)

static struct flock HolderByte(short type) {
    struct flock lock;
    memset(&lock, 0, sizeof lock);
    lock.l_type = type;
    lock.l_whence = SEEK_SET;
    lock.l_start = 0;
    lock.l_len = type == F_UNLCK ? 0 : 1;
    return lock;
}

static int Lock(int fd, int command, short type, struct flock* out) {
    struct flock lock = HolderByte(type);
    const int result = fcntl(fd, command, &lock);
    if (out != NULL) *out = lock;
    return result;
}

static void Die(const char* what) {
    fprintf(stderr, "call_cost: %s: %s\n", what, strerror(errno));
    exit(1);
}

static void FirstWrite(int fd) {
    void* view = mmap(NULL, GMEM_BLOCK_SIZE, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    if (view == MAP_FAILED) Die("mmap");
    *(volatile unsigned char*)view = 1;
    munmap(view, GMEM_BLOCK_SIZE);
}

static void Round(const char* name, int record) {
    const int saved = round_index;
    if (!record) round_index = 0;
    struct flock seen;
    struct stat st;
    struct rlimit limit;
    volatile uid_t euid;
    int fd, result;

    /* Alone. */
    TIMED(kGeteuid, euid = geteuid());
    (void)euid;
    TIMED(kShmOpenCreate, fd = shm_open(name, O_RDWR | O_CREAT | O_CLOEXEC, S_IRUSR | S_IWUSR));
    if (fd < 0) Die("shm_open");
    TIMED(kGetlkAlone, result = Lock(fd, F_OFD_GETLK, F_WRLCK, &seen));
    if (result != 0 || seen.l_type != F_UNLCK) Die("F_OFD_GETLK, alone");
    TIMED(kSetlkExclusive, result = Lock(fd, F_OFD_SETLK, F_WRLCK, NULL));
    if (result != 0) Die("F_OFD_SETLK exclusive");
    TIMED(kFstatAlone, result = fstat(fd, &st));
    if (result != 0) Die("fstat");
    TIMED(kGetrlimit, result = getrlimit(RLIMIT_FSIZE, &limit));
    if (result != 0) Die("getrlimit");
    TIMED(kFallocate, result = posix_fallocate(fd, 0, GMEM_BLOCK_SIZE));
    if (result != 0) Die("posix_fallocate");
    TIMED(kDowngrade, result = Lock(fd, F_OFD_SETLK, F_RDLCK, NULL));
    if (result != 0) Die("the downgrade");
    TIMED(kMapWriteUnmapAlone, FirstWrite(fd));
    TIMED(kUnlockAlone, result = Lock(fd, F_OFD_SETLK, F_UNLCK, NULL));
    if (result != 0) Die("unlock");
    TIMED(kTryTaken, result = Lock(fd, F_OFD_SETLK, F_WRLCK, NULL));
    if (result != 0) Die("the exclusive try, alone");
    TIMED(kFstatRelease, result = fstat(fd, &st));
    if (result != 0) Die("fstat");
    TIMED(kUnlink, result = shm_unlink(name));
    if (result != 0) Die("shm_unlink");
    TIMED(kCloseLocked, close(fd));

    /* Joining: another description holds the object with a shared lock. */
    const int holder = shm_open(name, O_RDWR | O_CREAT | O_CLOEXEC, S_IRUSR | S_IWUSR);
    if (holder < 0 || ftruncate(holder, GMEM_BLOCK_SIZE) != 0) Die("the holder's object");
    if (Lock(holder, F_OFD_SETLK, F_RDLCK, NULL) != 0) Die("the holder's lock");
    TIMED(kShmOpenJoin, fd = shm_open(name, O_RDWR | O_CREAT | O_CLOEXEC, S_IRUSR | S_IWUSR));
    if (fd < 0) Die("shm_open");
    TIMED(kGetlkShared, result = Lock(fd, F_OFD_GETLK, F_WRLCK, &seen));
    if (result != 0 || seen.l_type != F_RDLCK) Die("F_OFD_GETLK, joining");
    TIMED(kSetlkShared, result = Lock(fd, F_OFD_SETLK, F_RDLCK, NULL));
    if (result != 0) Die("F_OFD_SETLK shared");
    TIMED(kFstatJoin, result = fstat(fd, &st));
    if (result != 0) Die("fstat");
    TIMED(kMapWriteUnmapJoin, FirstWrite(fd));
    TIMED(kUnlockJoin, result = Lock(fd, F_OFD_SETLK, F_UNLCK, NULL));
    if (result != 0) Die("unlock");
    TIMED(kTryRefused, result = Lock(fd, F_OFD_SETLK, F_WRLCK, NULL));
    if (result == 0 || (errno != EAGAIN && errno != EACCES)) Die("the exclusive try, joining");
    TIMED(kCloseJoin, close(fd));
    TIMED(kShmOpenFloorJoin, fd = shm_open(name, O_RDWR | O_CLOEXEC, 0));
    if (fd < 0) Die("shm_open");
    close(fd);
    close(holder);
    shm_unlink(name);

    /* The floor's own calls. */
    fd = shm_open(name, O_RDWR | O_CREAT | O_CLOEXEC, S_IRUSR | S_IWUSR);
    if (fd < 0) Die("shm_open");
    TIMED(kFtruncate, result = ftruncate(fd, GMEM_BLOCK_SIZE));
    if (result != 0) Die("ftruncate");
    TIMED(kMapWriteUnmapFloor, FirstWrite(fd));
    shm_unlink(name);
    TIMED(kCloseUnlocked, close(fd));

    round_index = saved;
}

static int Compare(const void* a, const void* b) {
    const long long x = *(const long long*)a, y = *(const long long*)b;
    return x < y ? -1 : x > y;
}

static long long Median(long long* values, int count) {
    qsort(values, (size_t)count, sizeof *values, Compare);
    return count % 2 ? values[count / 2] : (values[count / 2 - 1] + values[count / 2]) / 2;
}

int main(int argc, char** argv) {
    const int rounds = argc > 1 ? atoi(argv[1]) : 2000;
    if (rounds <= 0) {
        fputs("usage: call_cost [ROUNDS]\n", stderr);
        return 2;
    }
    char name[64];
    snprintf(name, sizeof name, "/gmem-call-cost-%ld", (long)getpid());
    for (int k = 0; k < kCalls; ++k) {
        samples[k] = calloc((size_t)rounds, sizeof **samples);
        if (samples[k] == NULL) Die("calloc");
    }
    /* The clock's own cost: two readings with nothing between. */
    long long* clock_samples = calloc((size_t)rounds, sizeof *clock_samples);
    if (clock_samples == NULL) Die("calloc");
    for (int i = 0; i < rounds; ++i) {
        start = Now();
        clock_samples[i] = Now() - start;
    }
    const long long clock_cost = Median(clock_samples, rounds);

    for (int i = 0; i < 50; ++i) Round(name, 0);
    for (round_index = 0; round_index < rounds; ++round_index) Round(name, 1);

    printf("median ns per call over %d rounds (the clock's own %lld ns taken off)\n", rounds, clock_cost);
    for (int k = 0; k < kCalls; ++k) {
        printf("%8lld  %s\n", Median(samples[k], rounds) - clock_cost, kLabels[k]);
    }
    return 0;
}
