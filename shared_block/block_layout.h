/* The block's layout as other programs meet it: its name on both
 * platforms, and on Linux the object's name, the holder byte's locks and
 * what makes an object at the name acceptable. The library, the tool, the
 * test support and the benchmarks all read the block through this header,
 * so what the tool reports is what the library would do. Plain C, usable
 * from C++. The block's size is GMEM_BLOCK_SIZE, in gmem.h. */
#ifndef GMEM_BLOCK_LAYOUT_H
#define GMEM_BLOCK_LAYOUT_H

/* The block's name: the section's name on Windows, the base of the
 * object's name on Linux. */
#define GMEM_BLOCK_NAME "Gmem"

#if defined(__linux__)

#include <errno.h>
#include <fcntl.h>
#include <stddef.h>
#include <string.h>
#include <sys/stat.h>
#include <sys/types.h>

/* The POSIX shared-memory namespace is shared by every user of the
 * machine, so the user goes into the name: "/<base>-<decimal euid>", the
 * file of that name (without its leading '/') in GMEM_SHM_DIRECTORY. */
#define GMEM_SHM_DIRECTORY "/dev/shm"

/* Room for any object name of GMEM_BLOCK_NAME, and its path. */
#define GMEM_OBJECT_NAME_CAPACITY 64
#define GMEM_OBJECT_PATH_CAPACITY (sizeof GMEM_SHM_DIRECTORY + GMEM_OBJECT_NAME_CAPACITY)

/* A cast, a static_cast for C++ readers (which may build with
 * -Wold-style-cast). */
#ifdef __cplusplus
#define GMEM_LAYOUT_CAST(type, value) static_cast<type>(value)
#else
#define GMEM_LAYOUT_CAST(type, value) ((type)(value))
#endif

/* Puts `c` at `*length` of `text` if it fits before the terminator's
 * place, and counts it either way. */
static inline void gmem_put_char(char* text, size_t capacity, size_t* length, char c) {
    if (*length + 1 < capacity) text[*length] = c;
    ++*length;
}

/* Writes `base`'s object name for `owner` into `name`; 0 if it does not
 * fit in `capacity` bytes (then `name` is cut short, still terminated).
 * By hand rather than with snprintf: the library takes as little as it
 * can from the C library. */
static inline int gmem_object_name(char* name, size_t capacity, const char* base, uid_t owner) {
    char digits[3 * sizeof(unsigned long)];
    size_t count = 0;
    size_t length = 0;
    unsigned long rest = GMEM_LAYOUT_CAST(unsigned long, owner);
    if (capacity == 0) return 0;
    do {
        digits[count++] = GMEM_LAYOUT_CAST(char, '0' + rest % 10);
        rest /= 10;
    } while (rest != 0);
    gmem_put_char(name, capacity, &length, '/');
    for (; *base != '\0'; ++base) gmem_put_char(name, capacity, &length, *base);
    gmem_put_char(name, capacity, &length, '-');
    while (count > 0) gmem_put_char(name, capacity, &length, digits[--count]);
    name[length < capacity ? length : capacity - 1] = '\0';
    return length < capacity;
}

/* The same object's file, for programs that look at it from outside. */
static inline int gmem_object_path(char* path, size_t capacity, const char* base, uid_t owner) {
    const char directory[] = GMEM_SHM_DIRECTORY;
    size_t length = 0;
    if (capacity == 0) return 0;
    for (; length < sizeof directory - 1; ++length) {
        if (length + 1 == capacity) {
            path[length] = '\0';
            return 0;
        }
        path[length] = directory[length];
    }
    return gmem_object_name(path + length, capacity - length, base, owner);
}

/* The one byte of the object whose OFD locks count its holders: a shared
 * lock per holder of a finished block; an exclusive one while a process
 * makes the block or removes its name (see holder_count.cpp). */
#define GMEM_HOLDER_BYTE 0

/* A struct flock for F_OFD_GETLK or F_OFD_SETLK of `type` on the holder
 * byte. Asking F_OFD_GETLK with F_WRLCK finds any lock of another
 * description. (C programs define _GNU_SOURCE for the F_OFD_ commands.) */
static inline struct flock gmem_holder_lock(short type) {
    struct flock lock;
    memset(&lock, 0, sizeof lock);
    lock.l_type = type;
    lock.l_whence = SEEK_SET;
    lock.l_start = GMEM_HOLDER_BYTE;
    lock.l_len = 1;
    lock.l_pid = 0; /* OFD locks require it */
    return lock;
}

/* fcntl(fd, command, lock), as a plain function (fcntl is variadic). */
static inline int gmem_fcntl_lock(int fd, int command, struct flock* lock) { return fcntl(fd, command, lock); }

/* The lock another open file description holds on the holder byte of the
 * object open at `fd` (any descriptor of it; read-only is enough, and no
 * lock is taken): F_UNLCK (none: no live holder), F_RDLCK (holders) or
 * F_WRLCK (a process making the block or removing its name right now); -1
 * when the kernel cannot tell, in errno. `fcntl_lock` makes the call:
 * gmem_fcntl_lock, or the library's own table of calls. An exclusive lock
 * and another description's shared one never stand together, so the one
 * question answers both. (scripts/private-shm.sh asks the same of
 * /proc/locks.) */
static inline int gmem_holder_lock_held(int fd, int (*fcntl_lock)(int, int, struct flock*)) {
    struct flock lock = gmem_holder_lock(F_WRLCK);
    for (;;) {
        if (fcntl_lock(fd, F_OFD_GETLK, &lock) == 0) return lock.l_type;
        if (errno != EINTR) return -1;
    }
}

/* Whether that lock means a live holder (or a maker, or a remover). */
static inline int gmem_holder_lock_is_held(int held) { return held == F_RDLCK || held == F_WRLCK; }

/* Why the object `st` describes is refused to `owner`, or NULL when it is
 * acceptable: a regular file of that user's, open to no one else, named
 * by one name alone (a hard link makes someone's file look like a
 * leftover block, and resetting it would empty that file). An acceptable
 * object whose name was removed has st_nlink == 0
 * (gmem_object_removed). */
static inline const char* gmem_object_refusal(const struct stat* st, uid_t owner) {
    if (!S_ISREG(st->st_mode)) return "is not a regular file";
    if (st->st_uid != owner) return "belongs to another user";
    if ((st->st_mode & (S_IRWXG | S_IRWXO)) != 0) return "is open to group or others";
    if (st->st_nlink > 1) return "has more than one link";
    return NULL;
}

/* Why an acceptable object of `size` bytes is refused for a block of
 * `block_size` bytes, or NULL when it is not: a loader remakes a short
 * object that no one holds, but one that a live holder has (and that no
 * maker is still growing) can only be someone else's, and mapping it would
 * hand out bytes that fault when touched. */
static inline const char* gmem_size_refusal(off_t size, off_t block_size, int live_holder) {
    if (live_holder && size < block_size) return "is smaller than the block and has a live holder";
    return NULL;
}

static inline int gmem_object_removed(const struct stat* st) { return st->st_nlink == 0; }

#endif /* __linux__ */

#endif /* GMEM_BLOCK_LAYOUT_H */
