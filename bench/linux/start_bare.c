/* start_bare NAME: the same C program as start_gmem, making the bare calls
 * itself: shm_open (creating NAME), ftruncate, mmap, a touch of a byte,
 * munmap, close, shm_unlink. */
#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <gmem.h>

int main(int argc, char** argv) {
    if (argc != 2) return 2;
    const int fd = shm_open(argv[1], O_RDWR | O_CREAT, S_IRUSR | S_IWUSR);
    if (fd < 0) return 1;
    int status = 1;
    if (ftruncate(fd, GMEM_BLOCK_SIZE) == 0) {
        void* view = mmap(0, GMEM_BLOCK_SIZE, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
        if (view != MAP_FAILED) {
            *(volatile unsigned char*)view = 1;
            munmap(view, GMEM_BLOCK_SIZE);
            status = 0;
        }
    }
    close(fd);
    shm_unlink(argv[1]);
    return status;
}
